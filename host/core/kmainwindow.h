#pragma once
// The host's main windows. KMainWindow: ribbon header bar and command registry.
// KxMainWindow: the workbooks in an MDI area, the active view, the task-pane dock and
// the parents for dialogs and plug-in windows.
//
// The header bar is built after the window is first shown; headerBar() is null until
// then, and headerBarReady() tells when it exists.

#include <QMainWindow>
#include <QPointer>

class KCommands;
class KRbTabWidget;
class KRegionKeys;
class KListCommand;
class KMdiArea;
class KxSubWindow;
class KxTaskPaneContainer;
class QDockWidget;
class QMdiSubWindow;
struct IKView;
struct IKCoreDocument;

class KMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KMainWindow(QWidget* parent = nullptr);
    ~KMainWindow() override;

    KRbTabWidget* headerBar() const { return m_headerBar; }
    KCommands* commands() const { return m_commands; }

    // Parent for the dialogs plug-ins open over this window.
    virtual QWidget* dialogParentWidget();
    // Parent for windows and panes plug-ins embed in this window.
    virtual QWidget* pluginParentWidget();

    // Calls update() on every command of the ribbon and the registry.
    virtual void updateCommands();

signals:
    void headerBarReady(KRbTabWidget* headerBar);

protected:
    void showEvent(QShowEvent* event) override;
    // Adds the host's own tabs to a new header bar.
    virtual void populateHeaderBar(KRbTabWidget* headerBar);

private:
    void buildHeaderBar();
    Q_DISABLE_COPY(KMainWindow)
    KRbTabWidget* m_headerBar = nullptr;
    KCommands* m_commands;
    bool m_headerBarScheduled = false;
};

class KxMainWindow : public KMainWindow
{
    Q_OBJECT
public:
    explicit KxMainWindow(QWidget* parent = nullptr);
    ~KxMainWindow() override;

    KMdiArea* mdiArea() const { return m_mdi; }
    // The view of the active sub-window, no reference added; null without one.
    IKView* getActiveCoreView() const;
    IKCoreDocument* activeDocument() const;
    KxSubWindow* subWindowOf(IKCoreDocument* document) const;

    // Shows document in a new sub-window of this window and makes it active.
    KxSubWindow* addDocument(IKCoreDocument* document);
    // Closes the document's sub-window here (the document itself lives on).
    bool removeDocument(IKCoreDocument* document);
    bool activateDocument(IKCoreDocument* document);

    // The right-side dock that holds the task-pane container.
    QDockWidget* taskPaneDock() const { return m_taskPaneDock; }
    // F6, F10, Alt and Escape between the sheet, the ribbon and the task pane.
    KRegionKeys* regionKeys() const { return m_regionKeys; }
    // The task-pane container; null until the task-pane framework has made one.
    virtual KxTaskPaneContainer* taskpaneContainer() const { return m_taskpaneContainer; }
    void setTaskpaneContainer(KxTaskPaneContainer* container) { m_taskpaneContainer = container; }

    // A skin's name as the View tab shows it, in the user's language.
    static QString skinCaption(const QString& name);

signals:
    void activeDocumentChanged(IKCoreDocument* document);

protected:
    void populateHeaderBar(KRbTabWidget* headerBar) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onSubWindowActivated(QMdiSubWindow* window);
    Q_DISABLE_COPY(KxMainWindow)
    KMdiArea* m_mdi;
    QDockWidget* m_taskPaneDock;
    KxTaskPaneContainer* m_taskpaneContainer = nullptr;
    IKCoreDocument* m_lastActive = nullptr;
    KRegionKeys* m_regionKeys;
};

// The task-pane framework provides this to create a window's container; without it a
// window has none. (A weak default in zeo answers null.)
KxTaskPaneContainer* zeoCreateTaskPaneContainer(KxMainWindow* window);
