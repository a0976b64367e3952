/*
 * Maps ids to weak pointers, so lookups and updates have to allow for commands that have been
 * deleted.
 */
#include "kcommands.h"

#include "kcommand.h"

KCommands::KCommands(QObject* parent) : QObject(parent) {}

KCommands::~KCommands() = default;

bool KCommands::addCommand(const QString& id, KCommand* cmd)
{
    if (id.isEmpty() || !cmd)
        return false;
    m_commands.insert(id, cmd);
    emit commandAdded(id, cmd);
    return true;
}

void KCommands::removeCommand(const QString& id)
{
    m_commands.remove(id);
}

KCommand* KCommands::command(const QString& id) const
{
    return m_commands.value(id).data();
}

QStringList KCommands::ids() const
{
    QStringList out;
    // A deleted command leaves its key with a null pointer, skipped here; sorting replaces the
    // hash's arbitrary order.
    for (auto it = m_commands.cbegin(); it != m_commands.cend(); ++it)
        if (it.value())
            out << it.key();
    out.sort();
    return out;
}

void KCommands::updateAll()
{
    // A snapshot: update() may register or delete commands.
    const auto snapshot = m_commands.values();
    // Commands added during the walk wait for the next call.
    for (const QPointer<KCommand>& cmd : snapshot)
        if (cmd)
            cmd->update();
}
