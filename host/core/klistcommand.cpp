/*
 * Keeps the ordered list and QObject ownership in step. Adding takes a command out of its former
 * list and re-parents it, removing clears the parent, and a command deleted elsewhere drops out
 * through its destroyed signal.
 */
#include "klistcommand.h"

KListCommand::KListCommand(QObject* host, QObject* parent) : KCommand(host, parent) {}

KListCommand::~KListCommand()
{
    // Children are deleted by QObject; forget them first so nothing walks a dying list.
    m_subCommands.clear();
}

void KListCommand::addSubCommand(KCommand* cmd)
{
    if (!cmd || cmd == this || m_subCommands.contains(cmd))
        return;
    // A command already parented here but not yet listed, as addGroup() creates them, skips this
    // step.
    if (auto* old = qobject_cast<KListCommand*>(cmd->parent()); old && old != this)
        old->removeSubCommand(cmd);
    cmd->setParent(this);
    m_subCommands.append(cmd);
    // By the time destroyed arrives the command part is gone, so the pointer is just compared.
    connect(cmd, &QObject::destroyed, this, [this](QObject* o) {
        if (m_subCommands.removeAll(static_cast<KCommand*>(o)))
            emit subCommandsChanged();
    });
    emit subCommandsChanged();
}

void KListCommand::removeSubCommand(KCommand* cmd)
{
    if (!m_subCommands.removeAll(cmd))
        return;
    disconnect(cmd, &QObject::destroyed, this, nullptr);
    cmd->setParent(nullptr);
    emit subCommandsChanged();
}

QList<KCommand*> KListCommand::subCommands() const
{
    return m_subCommands;
}

KCommand* KListCommand::subCommand(int index) const
{
    return m_subCommands.value(index, nullptr);
}

bool KListCommand::isTriggerable() const
{
    return false;
}
