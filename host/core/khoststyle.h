#pragma once

#include <QProxyStyle>

// Fusion with the few line glyphs it ships as fixed dark images (close, float, the move
// arrow) drawn in the current palette's text colour instead, so they stay visible in
// dark skins and follow every skin change without new icons being set.
class KHostStyle : public QProxyStyle
{
    Q_OBJECT
public:
    KHostStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
