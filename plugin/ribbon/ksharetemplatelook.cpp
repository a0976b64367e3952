/*
 * Turns design sizes into pixels of the screen and builds the pop-up's fonts, labels and outlines
 * from them. popupFont() and makeLabel() take unscaled sizes and scale them themselves, while
 * roundedRegion() uses its size and radius as given, so callers scale those first.
 */
#include "ribbon/ksharetemplatelook.h"

#include "kqelstyle.h"

#include <QLabel>
#include <QPainterPath>
#include <QPushButton>

namespace tmplhost
{
namespace sharepopup
{

namespace
{

const char kFontFamily[] = "Microsoft YaHei";

} // namespace

qreal dpiFactor()
{
    return KQELStyle::dpiScaled(1.0);
}

int scaled(int value)
{
    // At a factor of 1.25 a size of 18 gives 22, not 23, so a sum of scaled parts can be a pixel
    // or more short of the scaled sum.
    return int(value * dpiFactor());
}

QFont popupFont(int pixelSize)
{
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(scaled(pixelSize));
    return font;
}

QLabel* makeLabel(const QString& text, int pixelSize, const QColor& color, int height,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(popupFont(pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setFixedHeight(scaled(height));
    return label;
}

void setButtonTextColor(QPushButton* button, const QColor& color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
}

QRegion roundedRegion(const QSize& size, int radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace sharepopup
} // namespace tmplhost
