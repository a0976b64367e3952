/*
 * Holds a command's displayed state and runs its click. Each setter drops a repeated value and
 * otherwise emits changed(), so listeners redraw only for real changes. Dynamic properties reach
 * the same signal through event().
 */
#include "kcommand.h"

#include <QEvent>
#include <QVariant>

#include "kmainwindow.h"

KCommand::KCommand(QObject* host, QObject* parent) : QObject(parent), m_host(host) {}

KCommand::~KCommand() = default;

KxMainWindow* KCommand::mainWindow() const
{
    return qobject_cast<KxMainWindow*>(m_host);
}

void KCommand::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

void KCommand::setIcon(const QIcon& icon)
{
    // The same icon again (a copy shares its key) is no change.
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = icon;
    emit changed();
}

void KCommand::setVisible(bool visible)
{
    // Refreshes call this for every command all the time: only real changes count.
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit changed();
}

void KCommand::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit changed();
}

QString KCommand::id() const
{
    // A dynamic property, so setting it also emits changed().
    return property("id").toString();
}

bool KCommand::isTriggerable() const
{
    return true;
}

void KCommand::update() {}

void KCommand::onTriggered() {}

bool KCommand::trigger()
{
    // Visibility is not checked: a hidden command can still be triggered.
    if (!m_enabled || !isTriggerable())
        return false;
    // Runs before the signal, so receivers see its effects; an override must not delete the
    // command, which is still used afterwards.
    onTriggered();
    emit triggered();
    return true;
}

bool KCommand::event(QEvent* e)
{
    if (e->type() == QEvent::DynamicPropertyChange)
        emit changed();
    return QObject::event(e);
}

KTriggerCommand::KTriggerCommand(QObject* host, QObject* parent) : KCommand(host, parent) {}

KTriggerCommand::~KTriggerCommand() = default;
