#include "kshadowborder.h"

#include "kliteboxshadow.h"
#include "klitestyle.h"

#include <QEvent>
#include <QPainter>

KShadowBorder::KShadowBorder(QWidget* target, int width, const QColor& color)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_target(target), m_width(std::max(0, width))
{
    // No widget parent: a child window would be stacked above its parent by the window
    // manager, and this one must stay below the target.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A parentless visible window would otherwise keep the application from quitting
    // after its last real window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    m_shadow = new KLiteBoxShadow(this, 0, 0, m_width, color, 0);
    if (!target)
        return;
    // Direct connection: the border goes while the target is being destroyed.
    connect(target, &QObject::destroyed, this, [this] { delete this; });
    // Without composited windows the shadow would be an opaque black frame: stay hidden.
    if (!KLiteStyle::translucentWindows())
        return;
    target->installEventFilter(this);
    follow();
    if (target->isVisible()) {
        show();
        target->raise();
    }
}

KShadowBorder::~KShadowBorder()
{
    if (m_target)
        m_target->removeEventFilter(this);
}

QWidget* KShadowBorder::target() const
{
    return m_target;
}

void KShadowBorder::setRadius(int radius)
{
    m_shadow->setRadius(radius);
    update();
}

void KShadowBorder::follow()
{
    if (!m_target)
        return;
    const QRect g = m_target->frameGeometry();
    setGeometry(g.marginsAdded(m_shadow->margins()));
}

bool KShadowBorder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        follow();
        break;
    case QEvent::Show:
        follow();
        show();
        // Behind the target: show first, then lift the target above.
        m_target->raise();
        break;
    case QEvent::Hide:
    case QEvent::Close:
        hide();
        break;
    case QEvent::WindowStateChange:
        setVisible(m_target->isVisible() && !(m_target->windowState() & Qt::WindowMinimized));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void KShadowBorder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_shadow->draw(&p, rect());
}
