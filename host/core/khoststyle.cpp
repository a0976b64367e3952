/*
 * Draws the close, float and right-arrow icons as strokes and puts them in place of the Fusion
 * style's own. standardIcon() picks a glyph for the requested pixmap and hands a new engine to a
 * QIcon, which owns it; other requests go on to the base style. The engine keeps no colour, so an
 * icon already set on a button follows a palette change at its next repaint.
 */
#include "khoststyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>

namespace
{

enum class Glyph { Close, Float, ArrowRight };

// Paints its glyph at paint time, so the colour is the palette's of that moment.
class KGlyphIconEngine final : public QIconEngine
{
public:
    explicit KGlyphIconEngine(Glyph glyph) : m_glyph(glyph) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette palette = QApplication::palette();
        QColor color = palette.color(
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
        // The glyph stays square and centred: a 24 by 16 rectangle gives side 16 and a box
        // starting 4 to the right.
        const qreal side = qMin(rect.width(), rect.height());
        const QRectF box(rect.x() + (rect.width() - side) / 2.0,
                         rect.y() + (rect.height() - side) / 2.0, side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The line width grows with the icon, about 1.45 at side 16, but stops at 1.2 so small
        // icons keep a visible line.
        QPen pen(color, qMax<qreal>(1.2, side / 11.0), Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const QRectF g = box.adjusted(side * 0.25, side * 0.25, -side * 0.25, -side * 0.25);
        switch (m_glyph) {
        case Glyph::Close:
            painter->drawLine(g.topLeft(), g.bottomRight());
            painter->drawLine(g.topRight(), g.bottomLeft());
            break;
        case Glyph::Float: {
            // Two overlapping windows.
            const qreal d = g.width() * 0.3;
            // With g 8 wide, d is 2.4, giving two 5.6 squares at the top right and bottom left.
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
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap's content is undefined, so it is cleared before the strokes go on.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new KGlyphIconEngine(m_glyph); }

private:
    Glyph m_glyph;
};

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
        return QIcon(new KGlyphIconEngine(Glyph::Close));
    case SP_TitleBarNormalButton:
        return QIcon(new KGlyphIconEngine(Glyph::Float));
    case SP_ArrowRight:
        return QIcon(new KGlyphIconEngine(Glyph::ArrowRight));
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}
