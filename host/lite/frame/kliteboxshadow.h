#pragma once
// A soft drop shadow around a rectangular client, like a CSS box shadow. The owner
// reserves margins() around its client and paints the shadow into them with draw().
// All numbers are device pixels: scale design values with KLiteStyle before passing them.

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QPainter;
class QWidget;

class KLiteBoxShadow : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KLiteBoxShadow)

public:
    // offsetX/offsetY move the shadow against the client, blurRadius is the width of the
    // fade, spread grows the shadow's shape before blurring (negative shrinks it).
    KLiteBoxShadow(QWidget* owner, int offsetX, int offsetY, int blurRadius, const QColor& color,
                   int spread);
    ~KLiteBoxShadow() override;

    int offsetX() const { return m_offsetX; }
    int offsetY() const { return m_offsetY; }
    int blurRadius() const { return m_blurRadius; }
    int spread() const { return m_spread; }
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // Corner radius of the client's shape (0: square corners).
    int radius() const { return m_radius; }
    void setRadius(int radius);

    // Room the shadow needs on each side of the client, never negative.
    QMargins margins() const;
    // Size of client plus margins: what the owning widget must be.
    QSize outerSize(const QSize& clientSize) const;
    // The client's place inside a widget rectangle of outer size.
    QRect clientRect(const QRect& outerRect) const;

    // Paints the shadow for the client that sits inside outerRect. The client's own
    // area is left untouched, so a translucent client does not darken.
    void draw(QPainter* painter, const QRect& outerRect) const;
    // The shadow as an image of outerSize(clientSize), cached for the last size asked.
    QImage image(const QSize& clientSize) const;

private:
    void invalidate();

    int m_offsetX;
    int m_offsetY;
    int m_blurRadius;
    int m_spread;
    int m_radius = 0;
    QColor m_color;
    mutable QImage m_cache;
    mutable QSize m_cacheClient;
};
