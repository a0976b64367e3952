/*
 * Renders a blurred, tinted shape with a hole where the client sits, and draws it around the
 * client. The geometry rests on margins(): outerSize() adds it, clientRect() removes it, and
 * draw() uses both to get a bitmap from image() that matches the outer rectangle. The last bitmap
 * is cached with its client size, and a new colour or radius drops it.
 */
#include "kliteboxshadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Three box blurs approximate a gaussian of sigma = radius / 2 (how CSS reads a blur).
std::vector<int> boxSizes(qreal sigma)
{
    const int passes = 3;
    // Widths must be odd so that a box has a centre pixel. For a blur of 20, sigma is 10: the root
    // of 401 is floored to 20 and lowered to 19, so wu is 21. mIdeal is -120 / -80 = 1.5, rounded
    // to 2, which gives the sizes 19, 19 and 21.
    int wl = int(std::floor(std::sqrt(12.0 * sigma * sigma / passes + 1.0)));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const qreal mIdeal =
        (12.0 * sigma * sigma - passes * wl * wl - 4.0 * passes * wl - 3.0 * passes) /
        (-4.0 * wl - 4.0);
    const int m = int(std::round(mIdeal));
    std::vector<int> sizes;
    for (int i = 0; i < passes; ++i)
        sizes.push_back(i < m ? wl : wu);
    return sizes;
}

// One pass of a running-sum box blur along rows (or columns) of an alpha plane.
void boxBlurPass(std::vector<int>& src, std::vector<int>& dst, int w, int h, int r, bool rows)
{
    const int lines = rows ? h : w;
    const int len = rows ? w : h;
    const int step = rows ? 1 : w;
    const int div = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        const int base = rows ? line * w : line;
        auto at = [&](int i) { return src[base + std::clamp(i, 0, len - 1) * step]; };
        int sum = 0;
        for (int i = -r - 1; i < r; ++i)
            sum += (i < 0 || i >= len) ? 0 : src[base + i * step];
        for (int i = 0; i < len; ++i) {
            const int in = i + r;
            const int out = i - r - 1;
            sum += (in < len ? at(in) : 0) - (out >= 0 ? at(out) : 0);
            dst[base + i * step] = sum / div;
        }
    }
}

} // namespace

KLiteBoxShadow::KLiteBoxShadow(QWidget* owner, int offsetX, int offsetY, int blurRadius,
                               const QColor& color, int spread)
    : QObject(owner), m_offsetX(offsetX), m_offsetY(offsetY), m_blurRadius(std::max(0, blurRadius)),
      m_spread(spread), m_color(color)
{
}

KLiteBoxShadow::~KLiteBoxShadow() = default;

void KLiteBoxShadow::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    invalidate();
}

void KLiteBoxShadow::setRadius(int radius)
{
    radius = std::max(0, radius);
    if (radius == m_radius)
        return;
    m_radius = radius;
    invalidate();
}

void KLiteBoxShadow::invalidate()
{
    m_cache = QImage();
    m_cacheClient = QSize();
}

QMargins KLiteBoxShadow::margins() const
{
    // A blur of 20 with spread 0 and offset (0, 4) needs 20 left and right, 16 above and 24 below.
    const int reach = m_blurRadius + m_spread;
    return QMargins(std::max(0, reach - m_offsetX), std::max(0, reach - m_offsetY),
                    std::max(0, reach + m_offsetX), std::max(0, reach + m_offsetY));
}

QSize KLiteBoxShadow::outerSize(const QSize& clientSize) const
{
    const QMargins m = margins();
    return QSize(clientSize.width() + m.left() + m.right(),
                 clientSize.height() + m.top() + m.bottom());
}

QRect KLiteBoxShadow::clientRect(const QRect& outerRect) const
{
    return outerRect.marginsRemoved(margins());
}

QImage KLiteBoxShadow::image(const QSize& clientSize) const
{
    // The client size is the only key, so a setter for any other value that shapes the image must
    // call invalidate().
    if (!m_cache.isNull() && m_cacheClient == clientSize)
        return m_cache;
    const QSize outer = outerSize(clientSize);
    if (outer.isEmpty() || clientSize.isEmpty())
        return QImage();

    const QMargins m = margins();
    const QRect client(QPoint(m.left(), m.top()), clientSize);
    const QRect shape =
        client.translated(m_offsetX, m_offsetY).adjusted(-m_spread, -m_spread, m_spread, m_spread);

    // Draw the shape as a mask, blur it, then tint it with the shadow colour.
    QImage mask(outer, QImage::Format_Alpha8);
    mask.fill(0);
    // A negative spread can shrink the shape to nothing: a 10-pixel client with spread -6 ends at
    // -2. The mask then stays empty and the shadow transparent.
    if (shape.isValid()) {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(shape, m_radius, m_radius);
    }
    const int w = outer.width();
    const int h = outer.height();
    std::vector<int> a(size_t(w) * h), b(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = line[x];
    }
    if (m_blurRadius > 0) {
        // Each round blurs rows from a into b and columns from b back into a, so the result ends
        // up in a.
        for (int box : boxSizes(m_blurRadius / 2.0)) {
            const int r = (box - 1) / 2;
            boxBlurPass(a, b, w, h, r, true);
            boxBlurPass(b, a, w, h, r, false);
        }
    }
    QImage out(outer, QImage::Format_ARGB32_Premultiplied);
    const int alpha = m_color.alpha();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The blurred mask scales the colour's own alpha: 128 in the mask with alpha 40 gives
            // 20.
            const int pa = a[size_t(y) * w + x] * alpha / 255;
            line[x] = qPremultiply(qRgba(m_color.red(), m_color.green(), m_color.blue(), pa));
        }
    }
    // Keep the client's own area clear.
    {
        // The enclosing block ends this painter before the image is copied into the cache.
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(client, m_radius, m_radius);
    }
    m_cache = out;
    m_cacheClient = clientSize;
    return m_cache;
}

void KLiteBoxShadow::draw(QPainter* painter, const QRect& outerRect) const
{
    if (!painter)
        return;
    // An outer rectangle no larger than the margins leaves an empty client; image() then returns a
    // null image and nothing is drawn.
    const QRect client = clientRect(outerRect);
    const QImage img = image(client.size());
    if (img.isNull())
        return;
    painter->drawImage(outerRect.topLeft(), img);
}
