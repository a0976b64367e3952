#pragma once
// A main window's command registry: commands by id. The registry does not own them;
// a command that is deleted drops out by itself.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

class KCommand;

class KCommands : public QObject
{
    Q_OBJECT
public:
    explicit KCommands(QObject* parent = nullptr);
    ~KCommands() override;

    // Registers cmd under id (a later registration of the same id replaces the
    // earlier one). False for an empty id or a null command.
    bool addCommand(const QString& id, KCommand* cmd);
    void removeCommand(const QString& id);
    KCommand* command(const QString& id) const;
    QStringList ids() const;
    // Calls update() on every registered command.
    void updateAll();

signals:
    void commandAdded(const QString& id, KCommand* cmd);

private:
    Q_DISABLE_COPY(KCommands)
    QHash<QString, QPointer<KCommand>> m_commands;
};
