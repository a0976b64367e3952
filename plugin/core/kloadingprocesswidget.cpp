#include "core/kloadingprocesswidget.h"

#include <QPainter>

namespace tmplhost
{

KLoadingProcessWidget::KLoadingProcessWidget(QWidget* parent)
    : QWidget(parent), m_pixmap(QStringLiteral(":/TmplHost/loading.png"))
{
}

KLoadingProcessWidget::~KLoadingProcessWidget() = default;

void KLoadingProcessWidget::advance()
{
    m_angle = m_angle == 360 ? 0 : m_angle + 10;
    update();
}

void KLoadingProcessWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.rotate(m_angle);
    painter.translate(-centre);
    painter.drawPixmap(rect(), m_pixmap);
}

} // namespace tmplhost
