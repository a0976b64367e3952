#pragma once
// The ribbon header bar: a tab bar of the visible tabs of its list command, and under
// it the groups and buttons of the current tab. Invisible commands are not shown;
// clicking a tab triggers it, clicking a button triggers the button.

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

class KCommand;
class KListCommand;
class QTabBar;
class QHBoxLayout;

class KRbTabWidget : public QWidget
{
    Q_OBJECT
public:
    // mainWindow: the host of the ribbon's list command.
    explicit KRbTabWidget(QObject* mainWindow, QWidget* parent = nullptr);
    ~KRbTabWidget() override;

    // The list command that holds the tabs.
    virtual KCommand* command() const;
    KListCommand* tabList() const { return m_tabs; }

    // Every command of the tree, depth first (tabs, groups, buttons).
    QList<KCommand*> allCommands() const;
    // Calls update() on every command of the tree.
    void updateCommands();

    // The visible tab that is selected, null when none is.
    KCommand* currentTab() const;
    void setCurrentTab(KCommand* tab);
    // Finds a command of the tree by its "id" property, then by its shown text.
    KCommand* findCommand(const QString& idOrText) const;

    // The ribbon as JSON: a list of tab nodes {"text","id","visible","children"}.
    QJsonArray toJson() const;
    static QJsonArray toJson(const KListCommand* list);

    // Re-renders now instead of on the next turn of the event loop.
    void renderNow();
    // Renders now only if a render is waiting for the event loop.
    void flushRender();

signals:
    void currentTabChanged(KCommand* tab);

private slots:
    void scheduleRender();
    void onTreeChanged();

private:
    void watch(KCommand* cmd);
    void render();
    void renderPanel();
    void onTabClicked(int index);

    Q_DISABLE_COPY(KRbTabWidget)
    KListCommand* m_tabs;
    QTabBar* m_tabBar;
    QWidget* m_panel;
    QHBoxLayout* m_panelLayout;
    QPointer<KCommand> m_current;
    bool m_renderPending = false;
    // The latest scheduleRender() call: only its queued turn renders.
    quint64 m_renderRequest = 0;
};
