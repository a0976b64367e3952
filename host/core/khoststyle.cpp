#include "khoststyle.h"

#include "kpaintedicon.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QWidget>

namespace
{

enum class Glyph { Close, Float, ArrowRight };

// Painted at paint time, so the colour is the palette's of that moment.
void paintGlyph(Glyph glyph, QPainter* painter, const QRectF& box, QIcon::Mode mode)
{
    const QPalette palette = QApplication::palette();
    QColor color = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                 QPalette::WindowText);
    const qreal side = box.width();
    QPen pen(color, qMax<qreal>(1.2, side / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QRectF g = box.adjusted(side * 0.25, side * 0.25, -side * 0.25, -side * 0.25);
    switch (glyph) {
    case Glyph::Close:
        painter->drawLine(g.topLeft(), g.bottomRight());
        painter->drawLine(g.topRight(), g.bottomLeft());
        break;
    case Glyph::Float: {
        // Two overlapping windows.
        const qreal d = g.width() * 0.3;
        painter->drawRect(g.adjusted(d, 0, 0, -d));
        painter->drawRect(g.adjusted(0, d, -d, 0));
        break;
    }
    case Glyph::ArrowRight: {
        const qreal midY = g.center().y();
        painter->drawLine(QPointF(g.left(), midY), QPointF(g.right(), midY));
        QPainterPath head;
        head.moveTo(g.right() - g.width() * 0.4, g.top() + g.height() * 0.1);
        head.lineTo(g.right(), midY);
        head.lineTo(g.right() - g.width() * 0.4, g.bottom() - g.height() * 0.1);
        painter->drawPath(head);
        break;
    }
    }
}

QIcon glyphIcon(Glyph glyph)
{
    return paintedIcon([glyph](QPainter* painter, const QRectF& box, QIcon::Mode mode) {
        paintGlyph(glyph, painter, box, mode);
    });
}

} // namespace

// The proxy takes ownership of the Fusion style created here.
KHostStyle::KHostStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QIcon KHostStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                               const QWidget* widget) const
{
    switch (icon) {
    case SP_TitleBarCloseButton:
    case SP_DockWidgetCloseButton:
    case SP_DialogCloseButton:
        return glyphIcon(Glyph::Close);
    case SP_TitleBarNormalButton:
        return glyphIcon(Glyph::Float);
    case SP_ArrowRight:
        return glyphIcon(Glyph::ArrowRight);
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}

void KHostStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const
{
    // The ribbon's tabs show the focus with a frame of the skin's (its style sheet); a
    // dotted line inside it as well would only blur the text.
    if (element == PE_FrameFocusRect && widget &&
        widget->objectName() == QLatin1String("KRbTabBar"))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
