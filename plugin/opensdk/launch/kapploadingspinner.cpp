#include "opensdk/launch/kapploadingspinner.h"

#include <QTimerEvent>

KAppLoadingSpinner::KAppLoadingSpinner(QWidget* parent) : KLoadingProcessWidget(parent) {}

KAppLoadingSpinner::~KAppLoadingSpinner() = default;

void KAppLoadingSpinner::showEvent(QShowEvent* event)
{
    m_timer.start(27, this);
    KLoadingProcessWidget::showEvent(event);
}

void KAppLoadingSpinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    KLoadingProcessWidget::hideEvent(event);
}

void KAppLoadingSpinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        KLoadingProcessWidget::timerEvent(event);
        return;
    }
    advance();
}
