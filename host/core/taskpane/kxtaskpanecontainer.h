#pragma once
// A main window's task-pane area: a tab bar of items above a stack of their content
// widgets, inside the window's task-pane dock. Each item belongs to one
// KxTaskPaneCommand, and the item commands are sub-commands of the container's list
// command (they also join the window's command registry under their alias, so command
// refreshes reach them).

#include <QList>
#include <QPointer>
#include <QWidget>

class KListCommand;
class KxMainWindow;
class KxTaskPaneCommand;
class KxTaskTabbar;
class QStackedWidget;
class QTabBar;

class KxTaskPaneItem
{
public:
    KxTaskPaneCommand* taskpaneCommand() const { return m_command; }
    int type() const;
    QWidget* widget() const { return m_widget; }
    bool isVisibleFlag() const { return m_visible; }

private:
    friend class KxTaskPaneContainer;
    QPointer<KxTaskPaneCommand> m_command;
    QPointer<QWidget> m_widget;
    bool m_visible = false;
};

class KxTaskTabbar : public QWidget
{
    Q_OBJECT
public:
    explicit KxTaskTabbar(QWidget* parent = nullptr);
    ~KxTaskTabbar() override;

    // The tab bar finishes initialising a turn of the event loop after its main window
    // is first shown (whether or not the task-pane area is); initFinished() tells when.
    bool isInitTab() const { return m_initDone; }
    void watchWindow(QWidget* window);
    // A tab for the command's item (once per command).
    void addCommand(KxTaskPaneCommand* command);
    void setTabShown(KxTaskPaneCommand* command, bool shown);
    void setCurrent(KxTaskPaneCommand* command);
    QList<KxTaskPaneCommand*> commands() const;

signals:
    void initFinished();
    void tabClicked(KxTaskPaneCommand* command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleInit();
    void refresh();
    QTabBar* m_tabs;
    QList<QPointer<KxTaskPaneCommand>> m_commands;
    QList<bool> m_shown;
    bool m_initDone = false;
    bool m_initScheduled = false;
};

class KxTaskPaneContainer : public QWidget
{
    Q_OBJECT
public:
    explicit KxTaskPaneContainer(KxMainWindow* window);
    ~KxTaskPaneContainer() override;

    KxMainWindow* mainWindow() const { return m_window; }
    KxTaskTabbar* taskTabbar() const { return m_tabbar; }
    // The list command whose sub-commands are the items' commands.
    KListCommand* command() const { return m_command; }

    // The item of this type, null when there is none.
    KxTaskPaneItem* getItem(int type) const;
    KxTaskPaneItem* itemOf(KxTaskPaneCommand* command) const;
    // Makes an item for the command (its content from createExtendedWidget); false
    // when the command has an item already or its type is taken.
    bool addCommand(KxTaskPaneCommand* command);
    void setItemVisibleFlag(KxTaskPaneCommand* command, bool visible);
    // Shows the container (and its dock) with the command's item in front.
    bool activateItem(KxTaskPaneCommand* command);
    // Whether the command's item is the one in front.
    bool isActivated(KxTaskPaneCommand* command) const;

    void setVisible(bool visible) override;

private:
    KxMainWindow* m_window;
    KxTaskTabbar* m_tabbar;
    QStackedWidget* m_stack;
    KListCommand* m_command;
    QList<KxTaskPaneItem*> m_items;
    QPointer<KxTaskPaneCommand> m_active;
};
