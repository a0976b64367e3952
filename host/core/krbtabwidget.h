#pragma once
// The ribbon header bar: a tab bar of the visible tabs of its list command, and under
// it the groups and buttons of the current tab. Invisible commands are not shown;
// clicking a tab triggers it, clicking a button triggers the button.
//
// Without a mouse: on the focused tab bar the arrow keys select a tab (the panel follows
// the current tab however it changes: keys, a click, an accessibility "press"); Enter,
// Space or Down trigger it and move into its panel. In the panel Enter or Space clicks
// a button, Left and Right go from button to button, Up goes back to the tab bar.
// Escape anywhere in the ribbon asks the window to take the focus back to its work
// (leaveRequested()).

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

class KCommand;
class KListCommand;
class QTabBar;
class QToolButton;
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

    QTabBar* tabBar() const { return m_tabBar; }
    // The buttons the panel shows now, in their order.
    QList<QToolButton*> panelButtons() const;
    // Puts the keyboard focus on the tab bar (its current tab).
    void focusTabBar();
    // Whether the keyboard focus is in the ribbon.
    bool hasFocusInside() const;

signals:
    void currentTabChanged(KCommand* tab);
    // Escape was pressed in the ribbon.
    void leaveRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void scheduleRender();
    void onTreeChanged();

private:
    void watch(KCommand* cmd);
    void render();
    void renderPanel();
    void onTabClicked(int index);
    void onCurrentIndexChanged(int index);
    // The tab the bar shows at index, if it is still one of ours.
    KCommand* tabAt(int index) const;
    // What a click on the tab does: select it, then trigger it.
    void activateTab(KCommand* tab);
    // Focus on the panel's button at index (from the end when negative); false if none.
    bool focusPanelButton(int index);
    bool panelButtonKey(QToolButton* button, QKeyEvent* event);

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
