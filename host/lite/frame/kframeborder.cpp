/*
 * Strokes a rounded outline just inside its own rectangle; setLine() stores the look, with width
 * and radius clamped, and schedules the repaint.
 */
#include "kframeborder.h"

#include <QPainter>

KFrameBorder::KFrameBorder(QWidget* window) : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

KFrameBorder::~KFrameBorder() = default;

void KFrameBorder::setLine(const QColor& color, int width, int radius)
{
    m_color = color;
    m_width = qMax(1, width);
    m_radius = qMax(0, radius);
    update();
}

void KFrameBorder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so a width of 3 needs an inset of 1.5 to stay unclipped.
    const qreal half = m_width / 2.0;
    p.setPen(QPen(m_color, m_width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_radius, m_radius);
}
