#pragma once
// A command that holds an ordered list of sub-commands (the ribbon's tab list, a tab,
// a group of buttons). Sub-commands belong to their list command.

#include <QList>

#include "kcommand.h"

class KListCommand : public KCommand
{
    Q_OBJECT
public:
    explicit KListCommand(QObject* host = nullptr, QObject* parent = nullptr);
    ~KListCommand() override;

    // Appends cmd (re-parented to this list); a command already in the list stays once.
    void addSubCommand(KCommand* cmd);
    // Takes cmd out of the list without deleting it (its parent is cleared).
    void removeSubCommand(KCommand* cmd);
    QList<KCommand*> subCommands() const;
    int subCommandCount() const { return m_subCommands.size(); }
    KCommand* subCommand(int index) const;

    bool isTriggerable() const override;

signals:
    // The list changed: a command was added or removed.
    void subCommandsChanged();

private:
    Q_DISABLE_COPY(KListCommand)
    QList<KCommand*> m_subCommands;
};
