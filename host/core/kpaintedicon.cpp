/*
 * Wraps a drawing function in an icon engine, so each paint or pixmap request calls the function
 * again at the size asked for.
 */
#include "kpaintedicon.h"

#include <QIconEngine>
#include <QPainter>

namespace
{

class KPaintedIconEngine final : public QIconEngine
{
public:
    explicit KPaintedIconEngine(KIconPainter paint) : m_paint(std::move(paint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal side = qMin(rect.width(), rect.height());
        // In a rectangle 40 by 24 the side is 24 and the box starts 8 from the left, so the
        // drawing stays square.
        const QRectF box(rect.x() + (rect.width() - side) / 2.0,
                         rect.y() + (rect.height() - side) / 2.0, side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        m_paint(painter, box, mode);
        painter->restore();
    }

    // Qt asks for the size in device pixels (24 x 2 at scale 2): drawn at that size.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap has undefined content, so it is cleared before the function draws, perhaps
        // on only part of it.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new KPaintedIconEngine(m_paint); }

private:
    KIconPainter m_paint;
};

} // namespace

QIcon paintedIcon(KIconPainter paint)
{
    return QIcon(new KPaintedIconEngine(std::move(paint)));
}
