/*
 * Keeps one browser pane per workbook and shows it in the task pane of the main window that holds
 * the workbook. Three tables share one key made from the document's address: the watched
 * documents, the window each was last placed in, and its pane. createTaskPane() fills them,
 * onDocumentActivated() moves a pane whose workbook has turned up in another window, and the close
 * notification empties them through forgetDocument(). Documents are held as plain pointers, so an
 * entry may live only as long as the notification is registered.
 */
#include "kjstemplatetaskpanemanager.h"

#include "kapplication.h"
#include "klistcommand.h"
#include "kmainwindow.h"
#include "kmdiarea.h"
#include "kxjstemplatebrowserwidget.h"
#include "kxjstemplatetaskpanecommand.h"
#include "kxjstemplatetaskpanewidgets.h"
#include "taskpane/kxtaskpanecontainer.h"

#include <QMdiSubWindow>

namespace tmplhost
{

QString documentKey(IKCoreDocument* document)
{
    // The address in decimal, the form onDocumentActivated() works with: a document at 0x1F40 has
    // the key "8000".
    return QString::number(quintptr(document));
}

KJsTemplateTaskPaneManager::KJsTemplateTaskPaneManager(QObject* parent) : QObject(parent)
{
    if (auto* app = KxApplication::instance())
        connect(app, &KxApplication::documentActivated, this,
                &KJsTemplateTaskPaneManager::onDocumentActivated);
}

KJsTemplateTaskPaneManager::~KJsTemplateTaskPaneManager()
{
    // Ends the notifications first, so that no document calls notify() on a manager that is gone.
    for (IKCoreDocument* document : qAsConst(m_documents))
        document->unregisterNotifyFilter(this);
    m_documents.clear();
    const auto panes = m_panesByDocument.values();
    m_panesByDocument.clear();
    // A pane that was already deleted along with its window reads as null here, and deleting null
    // does nothing.
    for (const auto& pane : panes)
        delete pane.data();
}

bool KJsTemplateTaskPaneManager::openInActiveWorkbook(const QString& address)
{
    KxMainWindow* window = KxApplication::currentMainWindow();
    IKView* view = window ? window->getActiveCoreView() : nullptr;
    if (!view)
        return false;
    view->AddRef(); // held while it is used
    IKCoreDocument* document = view->getDocument();
    if (document)
        createTaskPane(window, document, address);
    view->Release();
    // True means that a workbook was found; createTaskPane() reports nothing back.
    return document != nullptr;
}

void KJsTemplateTaskPaneManager::createTaskPane(KxMainWindow* window, IKCoreDocument* document,
                                                const QString& address)
{
    if (!window || !document || address.isEmpty())
        return;
    const QString key = documentKey(document);
    // Once per document, so that its close notification comes once.
    if (!m_documents.contains(key)) {
        document->registerNotifyFilter(this);
        m_documents.insert(key, document);
    }
    // Written on every call, since the workbook may have moved to another window since the last
    // one.
    m_windowsByDocument.insert(key, window);
    // The command must be there before the pane is shown and activated: showPaneInWindow() and
    // activatePane() both look it up through paneCommandOf() and do nothing without it.
    ensurePaneCommand(window);
    KxJsTemplateTaskPaneBrowserWidget* pane = paneForDocument(document);
    pane->setUrl(address);
    showPaneInWindow(window, pane);
    activatePane(window);
}

bool KJsTemplateTaskPaneManager::hasPane(IKCoreDocument* document) const
{
    // An unknown document and one whose pane has been deleted both give a null pointer, so both
    // count as having no pane.
    return document && !m_panesByDocument.value(documentKey(document)).isNull();
}

KxJsTemplateTaskPaneBrowserWidget*
KJsTemplateTaskPaneManager::paneOf(IKCoreDocument* document) const
{
    return document ? m_panesByDocument.value(documentKey(document)).data() : nullptr;
}

KxMainWindow* KJsTemplateTaskPaneManager::windowOf(IKCoreDocument* document) const
{
    return document ? m_windowsByDocument.value(documentKey(document)).data() : nullptr;
}

void KJsTemplateTaskPaneManager::showPaneForDocument(KxMainWindow* window, IKCoreDocument* document)
{
    if (window && document && hasPane(document))
        showPaneInWindow(window, paneOf(document));
}

KxJsTemplateTaskPaneCommand* KJsTemplateTaskPaneManager::paneCommandOf(KxMainWindow* window)
{
    KxTaskPaneContainer* container = window ? window->taskpaneContainer() : nullptr;
    KxTaskPaneItem* item = container ? container->getItem(kZuzevAreduradPaneType) : nullptr;
    return item ? qobject_cast<KxJsTemplateTaskPaneCommand*>(item->taskpaneCommand()) : nullptr;
}

KxJsTemplateTaskPaneCommand* KJsTemplateTaskPaneManager::addPaneCommand(KxMainWindow* window)
{
    KxTaskPaneContainer* container = window ? window->taskpaneContainer() : nullptr;
    KxTaskTabbar* tabbar = container ? container->taskTabbar() : nullptr;
    // Everything that can be refused is tested before the command is made, so a refusal leaves
    // nothing half added. An existing item of this type is one such case, which keeps a window
    // from getting a second command.
    if (!container || !tabbar || container->getItem(kZuzevAreduradPaneType))
        return nullptr;
    auto* list = qobject_cast<KListCommand*>(container->command());
    if (!list)
        return nullptr;
    auto* command = new KxJsTemplateTaskPaneCommand(window, this);
    list->addSubCommand(command);
    tabbar->addCommand(command);
    container->addCommand(command);
    container->setItemVisibleFlag(command, true);
    return command;
}

void KJsTemplateTaskPaneManager::ensurePaneCommand(KxMainWindow* window)
{
    if (!paneCommandOf(window))
        addPaneCommand(window);
}

KxJsTemplateTaskPaneBrowserWidget*
KJsTemplateTaskPaneManager::paneForDocument(IKCoreDocument* document)
{
    const QString key = documentKey(document);
    // A reference into the table: a new key gets a null entry, which the assignment below fills in
    // place. The table must not be changed while the reference is in use. A new pane has no
    // parent, so until a window takes it, only this manager can delete it.
    QPointer<KxJsTemplateTaskPaneBrowserWidget>& pane = m_panesByDocument[key];
    // Also when the pane went with a window that held it.
    if (!pane)
        pane = new KxJsTemplateTaskPaneBrowserWidget;
    return pane;
}

void KJsTemplateTaskPaneManager::showPaneInWindow(KxMainWindow* window,
                                                  KxJsTemplateTaskPaneBrowserWidget* pane)
{
    KxJsTemplateTaskPaneCommand* command = paneCommandOf(window);
    KxJsTemplateTaskPaneWidget* content = command ? command->contentWidget() : nullptr;
    if (!content || !pane)
        return;
    content->showBrowser(pane);
    content->show();
}

void KJsTemplateTaskPaneManager::activatePane(KxMainWindow* window)
{
    KxTaskPaneContainer* container = window ? window->taskpaneContainer() : nullptr;
    KxJsTemplateTaskPaneCommand* command = paneCommandOf(window);
    if (!container || !command)
        return;
    container->setVisible(true);
    container->activateItem(command);
}

void KJsTemplateTaskPaneManager::watchTabbarInit(KxMainWindow* window)
{
    KxTaskPaneContainer* container = window ? window->taskpaneContainer() : nullptr;
    KxTaskTabbar* tabbar = container ? container->taskTabbar() : nullptr;
    if (!tabbar)
        return;
    // Activation waits for initFinished when the tab bar is not set up yet. The unique connection
    // keeps repeated calls for one tab bar from activating the pane more than once per signal.
    if (!tabbar->isInitTab()) {
        m_pendingMainWindow = window;
        connect(tabbar, &KxTaskTabbar::initFinished, this,
                &KJsTemplateTaskPaneManager::onTabbarInited, Qt::UniqueConnection);
    } else {
        activatePane(window);
    }
}

void KJsTemplateTaskPaneManager::onTabbarInited()
{
    activatePane(m_pendingMainWindow);
}

// Searches the sub windows of each main window and returns the first window that shows the
// document, or null when none does.
KxMainWindow* KJsTemplateTaskPaneManager::findMainWindowOfDocument(IKCoreDocument* document)
{
    for (KMainWindow* w : KApplication::getMainWindows()) {
        auto* window = qobject_cast<KxMainWindow*>(w);
        KMdiArea* mdi = window ? window->mdiArea() : nullptr;
        if (!mdi)
            continue;
        for (QMdiSubWindow* sub : mdi->subWindowList()) {
            auto* shown = qobject_cast<KxSubWindow*>(sub->widget());
            if (shown && shown->coreDocument() == document)
                return window;
        }
    }
    return nullptr;
}

void KJsTemplateTaskPaneManager::onDocumentActivated(const QString& strDocId)
{
    bool ok = false;
    const quint64 address = strDocId.toULongLong(&ok, 10);
    if (!ok || address == 0)
        return;
    // Only documents this manager watches: the text alone is never taken for an object.
    const QString key = QString::number(address);
    IKCoreDocument* document = m_documents.value(key);
    if (!document || !hasPane(document))
        return;
    KxMainWindow* current = findMainWindowOfDocument(document);
    if (!current)
        return;
    KxMainWindow* previous = windowOf(document);
    if (!previous)
        return;
    KxJsTemplateTaskPaneBrowserWidget* pane = paneOf(document);
    // The workbook has changed windows. Its pane leaves the old content widget and loses its
    // parent before the new window gets it; still parented there, it would be deleted with the old
    // window.
    if (previous != current) {
        if (KxJsTemplateTaskPaneCommand* old = paneCommandOf(previous))
            if (old->contentWidget())
                old->contentWidget()->removeBrowser(pane);
        pane->setParent(nullptr);
        m_windowsByDocument.insert(key, current);
    }
    if (KxJsTemplateTaskPaneCommand* command = paneCommandOf(current)) {
        KxTaskPaneContainer* container = current->taskpaneContainer();
        // With another task pane item active, the browser is not put in now; showPaneForDocument()
        // can do so later.
        if (container && container->isActivated(command))
            showPaneInWindow(current, pane);
    } else {
        // The new window has no command yet. It is added first because showPaneInWindow() needs
        // its content widget, and activation comes last as it may have to wait for the tab bar.
        addPaneCommand(current);
        showPaneInWindow(current, pane);
        watchTabbarInit(current);
    }
}

void KJsTemplateTaskPaneManager::forgetDocument(const QString& key)
{
    // take() hands out each document once, so a second call for the same key does not unregister
    // again.
    if (IKCoreDocument* document = m_documents.take(key))
        document->unregisterNotifyFilter(this);
    m_windowsByDocument.remove(key);
    const QPointer<KxJsTemplateTaskPaneBrowserWidget> pane = m_panesByDocument.take(key);
    // Deleted later, not at once: this can run inside a close notification, while calls into the
    // pane may still be on the stack.
    if (pane)
        pane->deleteLater();
}

int KJsTemplateTaskPaneManager::notify(int code, IKCoreObject* object)
{
    // The kind is tested before the cast because static_cast checks nothing itself, and only a
    // workbook's address can match a key in the tables.
    if (code == kCoreNotifyClose && object && object->getKind() == kCoreKindWorkbook)
        forgetDocument(documentKey(static_cast<IKCoreDocument*>(object)));
    return 1;
}

} // namespace tmplhost
