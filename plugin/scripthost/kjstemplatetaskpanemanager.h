#pragma once
// One web task pane per workbook, in the "Zuzev Aredurad" item of the main window that
// shows the workbook: made by "CreateTaskPane", shown when its workbook is activated,
// moved when the workbook moves to another window, deleted when the workbook closes.

#include "kcoredocument.h"

#include <QMap>
#include <QObject>
#include <QPointer>

class KxMainWindow;

namespace tmplhost
{

class KxJsTemplateTaskPaneBrowserWidget;
class KxJsTemplateTaskPaneCommand;

// Task-pane type number of the "Zuzev Aredurad" item.
constexpr int kZuzevAreduradPaneType = 0x6020;

// A core document as the host's documentActivated signal names it.
QString documentKey(IKCoreDocument* document);

class KJsTemplateTaskPaneManager : public QObject, public IKCoreNotifyFilter
{
    Q_OBJECT
    Q_DISABLE_COPY(KJsTemplateTaskPaneManager)

public:
    explicit KJsTemplateTaskPaneManager(QObject* parent = nullptr);
    // Leaves every document it watches and deletes the panes: no close notification
    // may reach it afterwards, and no page may outlive the application object.
    ~KJsTemplateTaskPaneManager() override;

    void createTaskPane(KxMainWindow* window, IKCoreDocument* document, const QString& address);
    // The pane of the current main window's active workbook shows address; false when
    // there is no such workbook.
    bool openInActiveWorkbook(const QString& address);
    bool hasPane(IKCoreDocument* document) const;
    void showPaneForDocument(KxMainWindow* window, IKCoreDocument* document);

    KxJsTemplateTaskPaneBrowserWidget* paneOf(IKCoreDocument* document) const;
    KxMainWindow* windowOf(IKCoreDocument* document) const;
    // The window's "Zuzev Aredurad" command, null when it has none.
    static KxJsTemplateTaskPaneCommand* paneCommandOf(KxMainWindow* window);

    int notify(int code, IKCoreObject* object) override;

public slots:
    void onDocumentActivated(const QString& strDocId);
    void onTabbarInited();

private:
    KxJsTemplateTaskPaneCommand* addPaneCommand(KxMainWindow* window);
    void ensurePaneCommand(KxMainWindow* window);
    KxJsTemplateTaskPaneBrowserWidget* paneForDocument(IKCoreDocument* document);
    void showPaneInWindow(KxMainWindow* window, KxJsTemplateTaskPaneBrowserWidget* pane);
    void activatePane(KxMainWindow* window);
    void watchTabbarInit(KxMainWindow* window);
    static KxMainWindow* findMainWindowOfDocument(IKCoreDocument* document);
    void forgetDocument(const QString& key);

    QMap<QString, QPointer<KxJsTemplateTaskPaneBrowserWidget>> m_panesByDocument;
    QMap<QString, QPointer<KxMainWindow>> m_windowsByDocument;
    QPointer<KxMainWindow> m_pendingMainWindow;
    // The documents this manager is a notify filter of, by key: activation names a
    // document by its key only, and only these are ever looked at.
    QMap<QString, IKCoreDocument*> m_documents;
};

} // namespace tmplhost
