#pragma once
// Contrast of two colours as WCAG 2.1 measures it (relative luminance of sRGB), for tests
// that check text (4.5:1) and controls or focus indication (3:1) against what is drawn
// behind them: from a theme's colours, or from the pixels of a widget's picture.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QtMath>

namespace contrast
{

inline double luminance(const QColor& c)
{
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : qPow((v + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

inline double ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The strongest contrast against background among the pixels of after that differ from
// before (two pictures of the same widget, say without and with the focus): how well
// what changed stands out. 1 when nothing changed.
inline double strongestChange(const QImage& before, const QImage& after, const QColor& background)
{
    double best = 1.0;
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    const int w = qMin(a.width(), b.width()), h = qMin(a.height(), b.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                best = qMax(best, ratio(b.pixelColor(x, y), background));
    return best;
}

} // namespace contrast
