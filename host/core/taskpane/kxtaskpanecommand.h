#pragma once
// A task-pane item's command: what its tab shows (text, icon, alias, hint), its type
// number and the content widget it supplies. Triggering it activates its item in the
// main window's task-pane container.

#include "kcommand.h"

class QWidget;

class KxTaskPaneCommand : public KTriggerCommand
{
    Q_OBJECT
public:
    KxTaskPaneCommand(QObject* host = nullptr, QObject* parent = nullptr);
    ~KxTaskPaneCommand() override;

    QString alias() const { return m_alias; }
    void setAlias(const QString& alias) { m_alias = alias; }
    QString shortHint() const { return m_shortHint; }
    void setShortHint(const QString& hint) { m_shortHint = hint; }
    int taskpaneType() const { return m_type; }
    void setTaskpaneType(int type) { m_type = type; }
    bool defaultVisible() const { return m_defaultVisible; }
    void setDefaultVisible(bool visible) { m_defaultVisible = visible; }

    // A copy for another window; null when the command cannot be copied.
    virtual KxTaskPaneCommand* clone();
    bool trigger() override;
    // The item's content, placed under parent; null for an item without one.
    virtual QWidget* createExtendedWidget(QWidget* parent);

private:
    Q_DISABLE_COPY(KxTaskPaneCommand)
    QString m_alias;
    QString m_shortHint;
    int m_type = 0;
    bool m_defaultVisible = false;
};
