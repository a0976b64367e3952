#pragma once
// The look shared by the share pop-up's window and its pages: sizes scaled to the
// screen, its font, labels and the rounded outline.

#include <QColor>
#include <QFont>
#include <QRegion>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace tmplhost
{
namespace sharepopup
{

qreal dpiFactor();
// A device-independent size in pixels of this screen, truncated.
int scaled(int value);
QFont popupFont(int pixelSize);
QLabel* makeLabel(const QString& text, int pixelSize, const QColor& color, int height,
                  QWidget* parent);
void setButtonTextColor(QPushButton* button, const QColor& color);
QRegion roundedRegion(const QSize& size, int radius);

} // namespace sharepopup
} // namespace tmplhost
