/*
 * Draws a pixmap stretched over the widget and turned by an angle that a timer advances; showing
 * the widget starts the timer and hiding it stops it.
 */
#include "opensdk/launch/kapploadingspinner.h"

#include <QPainter>
#include <QTimerEvent>

KAppLoadingSpinner::KAppLoadingSpinner(QWidget* parent)
    : QWidget(parent), m_pixmap(QStringLiteral(":/TmplHost/loading.png"))
{
}

KAppLoadingSpinner::~KAppLoadingSpinner() = default;

void KAppLoadingSpinner::showEvent(QShowEvent* event)
{
    // 36 steps of 10 degrees at 27 ms make a turn in about one second.
    m_timer.start(27, this);
    QWidget::showEvent(event);
}

void KAppLoadingSpinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void KAppLoadingSpinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_angle = (m_angle + 10) % 360;
    update();
}

void KAppLoadingSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Taken as QRectF: a 25-pixel width has its centre at 12.5, which QRect would round, making
    // the ring wobble.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.rotate(m_angle);
    painter.translate(-centre);
    painter.drawPixmap(rect(), m_pixmap);
}
