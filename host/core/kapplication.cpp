/*
 * Runs the process's single application object in three layers: start-up look and plug-in
 * registry, the list of main windows, then open workbooks and the current window. The static
 * accessors cast the running QCoreApplication and go on from there. Opening, moving, closing or
 * activating a workbook ends in two shared steps: emitActivated compares the active document with
 * the last one announced, and requestCommandRefresh queues one update of the commands. The
 * workbook list holds a reference to each document, given up in closeWorkbook or the destructor.
 */
#include "kapplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include "kaccountsdk.h"
#include "kappskin.h"
#include "kapptranslators.h"
#include "kcoredocumentimpl.h"
#include "kdomainmgr.h"
#include "khostconfig.h"
#include "khoststyle.h"
#include "klitestyle.h"
#include "kmainwindow.h"
#include "krbtabwidget.h"
#include "kterminaltext.h"

// ---- KCoreApplication

KCoreApplication::KCoreApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_translators(new krt::KAppTranslators(this))
{
    KLiteStyle::installFontSubstitutes();
}

KCoreApplication::~KCoreApplication() = default;

KCoreApplication* KCoreApplication::instance()
{
    // The cast gives null when the process runs a plain QApplication, and the accessors below pass
    // that null on.
    return qobject_cast<KCoreApplication*>(QCoreApplication::instance());
}

krt::KAppTranslators* KCoreApplication::translator()
{
    auto* app = instance();
    return app ? app->m_translators : nullptr;
}

kacctoutsdk::KAccountSdkProxy* KCoreApplication::getAccountSDK()
{
    return instance() ? kacctoutsdk::KAccountSdkProxy::instance() : nullptr;
}

KDomainMgr* KCoreApplication::getDomainMgr()
{
    return instance() ? KDomainMgr::instance() : nullptr;
}

// ---- KApplication

KApplication::KApplication(int& argc, char** argv)
    : KCoreApplication(argc, argv), m_skin(new KAppSkin(this))
{
    // Signals carry these: queued connections and signal spies need them known.
    qRegisterMetaType<KxMainWindow*>();
    qRegisterMetaType<KMainWindow*>();
    qRegisterMetaType<KRbTabWidget*>();
    qRegisterMetaType<IKCoreDocument*>();
    // Icons are drawn at the screen's scale (an SVG at 48 px for a 24 px icon at scale 2),
    // not drawn at 1x and stretched.
    setAttribute(Qt::AA_UseHighDpiPixmaps);
    // One style on every desktop, so skins look the same everywhere.
    setStyle(new KHostStyle);
    // The connection serves later skin changes only; the direct call after it applies the skin
    // that is already current at start.
    connect(m_skin, &KAppSkin::skinChanged, this, &KApplication::onSkinChanged);
    onSkinChanged();
}

KApplication::~KApplication() = default;

KApplication* KApplication::instance()
{
    return qobject_cast<KApplication*>(QCoreApplication::instance());
}

bool KApplication::registerPluginInstanceObject(const QString& name, QObject* object)
{
    auto* app = instance();
    if (!app || name.isEmpty() || !object)
        return false;
    // The object goes in before the signal, so a listener can look it up by name at once. Only a
    // QPointer is stored: an object destroyed elsewhere reads as null, though its name stays in
    // the table until it is unregistered or replaced.
    app->m_plugins.insert(name, object);
    emit app->pluginInstanceObjectRegistered(name);
    return true;
}

bool KApplication::unRegisterPluginInstanceObject(const QString& name)
{
    auto* app = instance();
    return app && app->m_plugins.remove(name) > 0;
}

QObject* KApplication::pluginInstanceObject(const QString& name)
{
    auto* app = instance();
    return app ? app->m_plugins.value(name).data() : nullptr;
}

QStringList KApplication::pluginInstanceNames()
{
    // Names whose object has been destroyed are skipped. The hash has no fixed order, so sorting
    // makes the result repeatable.
    QStringList out;
    if (auto* app = instance())
        for (auto it = app->m_plugins.cbegin(); it != app->m_plugins.cend(); ++it)
            if (it.value())
                out << it.key();
    out.sort();
    return out;
}

KAppSkin* KApplication::skin()
{
    auto* app = instance();
    return app ? app->m_skin : nullptr;
}

QIcon KApplication::loadIcon(const QString& name)
{
    // Cached with the application, so no pixmap outlives it.
    KApplication* app = instance();
    if (app) {
        auto it = app->m_icons.constFind(name);
        if (it != app->m_icons.constEnd())
            return it.value();
    }
    QIcon icon;
    // Up to six files are probed, and each one found is added to the same icon, so Qt can choose
    // by size. For the name "save" the first is :/icons_svg/16x16/save.svg and the last
    // :/icons_svg/32x32/save.png.
    for (const char* size : {"16x16", "24x24", "32x32"})
        for (const char* ext : {".svg", ".png"}) {
            // The three texts are filled in by one arg call, so a percent sign followed by a digit
            // inside name is not taken for a placeholder.
            const QString path = QStringLiteral(":/icons_svg/%1/%2%3")
                                     .arg(QLatin1String(size), name, QLatin1String(ext));
            if (QFile::exists(path))
                icon.addFile(path);
        }
    // Only icons that were found are cached; an unknown name is probed again at every call.
    // Without a host application the icon is still built, just not kept.
    if (app && !icon.isNull())
        app->m_icons.insert(name, icon);
    return icon;
}

QList<KMainWindow*> KApplication::getMainWindows()
{
    auto* app = instance();
    return app ? app->m_mainWindows : QList<KMainWindow*>();
}

void KApplication::addMainWindow(KMainWindow* window)
{
    // A window already listed is not added again, which keeps the list in creation order.
    if (!m_mainWindows.contains(window))
        m_mainWindows.append(window);
}

void KApplication::removeMainWindow(KMainWindow* window)
{
    m_mainWindows.removeAll(window);
}

void KApplication::announceMainWindow(KxMainWindow* window)
{
    emit mainWindowAdded(window);
}

void KApplication::onSkinChanged()
{
    // The lite layer's frame windows and theme lookups learn the skin first, so anything
    // that re-themes on the palette change below already reads the new skin's colours.
    KLiteStyle::setSkinName(m_skin->getCurSkinName());
    setPalette(m_skin->palette());
    setStyleSheet(m_skin->styleSheet());
    // While the KApplication constructor runs, the object is not yet a KxApplication, so this cast
    // gives null and no refresh is queued. On later skin changes it succeeds.
    if (auto* x = qobject_cast<KxApplication*>(this))
        x->requestCommandRefresh();
}

// ---- KxApplication

KxApplication::KxApplication(int& argc, char** argv) : KApplication(argc, argv)
{
    connect(this, &QGuiApplication::focusWindowChanged, this, &KxApplication::onFocusWindowChanged);
}

KxApplication::~KxApplication()
{
    // Windows go first (they hold views of the documents), then the documents. No
    // close notifications now: plug-in filters may be gone already.
    const auto windows = getMainWindows();
    for (KMainWindow* w : windows)
        delete w;
    const auto docs = m_workbooks;
    // The list is emptied before the references are released, so nothing that runs during a
    // release can find a half-destroyed document in it.
    m_workbooks.clear();
    for (KCoreDocument* d : docs)
        d->Release();
}

KxApplication* KxApplication::instance()
{
    return qobject_cast<KxApplication*>(QCoreApplication::instance());
}

KxMainWindow* KxApplication::currentMainWindow()
{
    auto* app = instance();
    if (!app)
        return nullptr;
    // m_current turns null by itself when its window is destroyed. The search below then takes the
    // newest remaining window, as the list is in creation order and is read from the back.
    if (app->m_current)
        return app->m_current.data();
    const auto windows = getMainWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (auto* x = qobject_cast<KxMainWindow*>(*it))
            return x;
    return nullptr;
}

void KxApplication::setCurrentMainWindow(KxMainWindow* window)
{
    auto* app = instance();
    if (!app || app->m_current == window)
        return;
    app->m_current = window;
    app->emitActivated(false);
    app->requestCommandRefresh();
}

IKCoreApplication* KxApplication::coreApplication()
{
    return instance();
}

void KxApplication::setJsExtentionFactory(IKJsExtentionFactory* factory)
{
    if (auto* app = instance())
        app->m_jsFactory = factory;
}

IKCoreDocument* KxApplication::getActiveDocument()
{
    KxMainWindow* w = currentMainWindow();
    return w ? w->activeDocument() : nullptr;
}

IKJsExtentionFactory* KxApplication::getJsExtentionFactory(int kind)
{
    return kind == 0 ? m_jsFactory : nullptr;
}

void KxApplication::setUrlOpener(UrlOpener opener)
{
    if (auto* app = instance())
        app->m_urlOpener = std::move(opener);
}

HRESULT KxApplication::openUrl(const QString& url, int flags)
{
    Q_UNUSED(flags)
    // Only web addresses, and only when the configuration lets the host open them;
    // otherwise E_FAIL tells the caller to use the system browser.
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    // A host name written without a scheme parses as a path, leaving the host empty, so it is
    // refused here just like a file address.
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return E_FAIL;
    // The setting is looked up on each call and counts as true when it is absent.
    if (!KHostConfig::open(QStringLiteral("sheetapp.ini"))
             ->value(QStringLiteral("network/open_urls"), true)
             .toBool())
        return E_FAIL;
    if (!m_urlOpener || !m_urlOpener(address))
        return E_FAIL;
    return S_OK;
}

KCoreDocument* KxApplication::openWorkbook(const QString& path, KxMainWindow* window,
                                           QString* error)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A workbook already open is activated, not opened twice.
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. Without this check a missing path
    // would match any open document whose own file is gone.
    if (!canonical.isEmpty())
        for (KCoreDocument* d : qAsConst(m_workbooks))
            if (QFileInfo(d->filePath()).canonicalFilePath() == canonical) {
                activateWorkbook(d);
                return d;
            }
    QString why;
    KCoreDocument* doc = KCoreDocument::open(absolute, &why);
    if (!doc) {
        const QString message = tr("Cannot open %1: %2").arg(QDir::toNativeSeparators(path), why);
        // On failure the message is both stored for the caller and reported; on success error is
        // left untouched.
        if (error)
            *error = message;
        reportProblem(message);
        return nullptr;
    }
    // Warnings go through reportProblem, so an interactive user has to dismiss each box before the
    // workbook appears in a window. Notes only reach stderr.
    for (const QString& w : doc->content().warnings)
        reportProblem(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), w));
    for (const QString& n : doc->content().notes)
        std::fprintf(stderr, "sheetapp: %s: %s\n",
                     kterminal::printable(QDir::toNativeSeparators(path)).constData(),
                     kterminal::printable(n).constData());
    addWorkbook(doc, window);
    return doc;
}

void KxApplication::addWorkbook(KCoreDocument* document, KxMainWindow* window)
{
    if (!document)
        return;
    if (!window)
        window = currentMainWindow();
    if (!window)
        window = createMainWindow();
    // The document is listed before the window receives it, so code that reacts to the new
    // sub-window already finds it among the workbooks.
    m_workbooks.append(document);
    window->addDocument(document);
    emit workbookOpened(document);
    if (window == currentMainWindow())
        emitActivated(true);
    requestCommandRefresh();
}

void KxApplication::closeWorkbook(IKCoreDocument* document)
{
    KCoreDocument* doc = nullptr;
    // The pointer passed in is only compared with the listed ones, never followed, so a document
    // that is unknown or already closed is ignored.
    for (KCoreDocument* d : qAsConst(m_workbooks))
        if (static_cast<IKCoreDocument*>(d) == document)
            doc = d;
    if (!doc)
        return;
    if (KxMainWindow* w = mainWindowOf(doc))
        w->removeDocument(doc);
    m_workbooks.removeAll(doc);
    // The remembered pointer is cleared because a later document could be allocated at the same
    // address and would then pass for one already announced.
    if (m_lastActivated == doc)
        m_lastActivated = nullptr;
    // Filters learn of the close while the document is still alive.
    doc->notifyFilters(kCoreNotifyClose);
    emit workbookClosed(doc);
    doc->Release();
    emitActivated(false);
    requestCommandRefresh();
}

KCoreDocument* KxApplication::findWorkbook(const QString& fileName) const
{
    // The exact pass covers the whole list before case is ignored. With "Budget.xlsx" opened
    // before "budget.xlsx", asking for "budget.xlsx" gives the second, while "BUDGET.XLSX" gives
    // the first.
    for (KCoreDocument* d : m_workbooks)
        if (d->fileName() == fileName)
            return d;
    for (KCoreDocument* d : m_workbooks)
        if (d->fileName().compare(fileName, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

bool KxApplication::activateWorkbook(IKCoreDocument* document)
{
    KxMainWindow* w = mainWindowOf(document);
    if (!w)
        return false;
    w->activateDocument(document);
    w->raise();
    w->activateWindow();
    // The current window is set directly instead of waiting for the focus event, which may come
    // later or be disregarded when m_followFocus is off.
    m_current = w;
    emitActivated(true);
    requestCommandRefresh();
    return true;
}

KxMainWindow* KxApplication::moveWorkbook(IKCoreDocument* document, KxMainWindow* target)
{
    KxMainWindow* from = mainWindowOf(document);
    if (!from)
        return nullptr;
    if (!target || target == from) {
        QList<KxMainWindow*> windows;
        for (KMainWindow* w : getMainWindows())
            if (auto* x = qobject_cast<KxMainWindow*>(w))
                windows << x;
        if (windows.size() <= 1) {
            target = createMainWindow();
        } else {
            // Takes the next window and wraps round at the end: with three windows and the
            // document in the last, (2 + 1) % 3 gives 0, the first.
            target = windows.at((windows.indexOf(from) + 1) % windows.size());
        }
    }
    // The document outlives the move: hold it while no sub-window does.
    document->AddRef();
    from->removeDocument(document);
    KCoreDocument* doc = nullptr;
    for (KCoreDocument* d : qAsConst(m_workbooks))
        if (static_cast<IKCoreDocument*>(d) == document)
            doc = d;
    if (doc)
        target->addDocument(doc);
    document->Release();
    activateWorkbook(document);
    return target;
}

KxMainWindow* KxApplication::mainWindowOf(IKCoreDocument* document) const
{
    if (!document)
        return nullptr;
    for (KMainWindow* w : getMainWindows())
        if (auto* x = qobject_cast<KxMainWindow*>(w))
            if (x->subWindowOf(document))
                return x;
    return nullptr;
}

KxMainWindow* KxApplication::createMainWindow(bool show)
{
    auto* w = new KxMainWindow;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->resize(1200, 760);
    if (show)
        w->show();
    // Made current even when it is not shown, so a workbook added without naming a window goes
    // into this one.
    m_current = w;
    emitActivated(false);
    return w;
}

void KxApplication::requestCommandRefresh()
{
    // Requests made before the timer fires share one pass, so ten changes in a row update the
    // commands once.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, &KxApplication::refreshCommandStatesNow);
}

void KxApplication::refreshCommandStatesNow()
{
    // Cleared before the commands are updated, so a request made during the update queues another
    // pass instead of being lost.
    m_refreshPending = false;
    ++m_refreshCount;
    const auto windows = getMainWindows();
    for (KMainWindow* w : windows)
        w->updateCommands();
}

void KxApplication::reportProblem(const QString& message)
{
    std::fprintf(stderr, "sheetapp: %s\n", kterminal::printable(message).constData());
    if (!m_interactive)
        return;
    // Messages name files and repeat what services said: shown as text, never as markup.
    QMessageBox box(QMessageBox::Warning, applicationDisplayName(), message, QMessageBox::Ok,
                    currentMainWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void KxApplication::onWindowActiveDocumentChanged(KxMainWindow* window)
{
    if (window == currentMainWindow())
        emitActivated(false);
    requestCommandRefresh();
}

void KxApplication::onFocusWindowChanged()
{
    QWindow* focus = focusWindow();
    // No window has the focus when the user switches to another program; the current main window
    // is then kept. It is also kept when a dialog takes the focus, since no main window's handle
    // matches.
    if (!focus || !m_followFocus)
        return;
    for (KMainWindow* w : getMainWindows())
        if (auto* x = qobject_cast<KxMainWindow*>(w))
            if (x->windowHandle() == focus) {
                setCurrentMainWindow(x);
                return;
            }
}

void KxApplication::emitActivated(bool always)
{
    IKCoreDocument* doc = getActiveDocument();
    if (!always && doc == m_lastActivated)
        return;
    // Null is recorded too, though not announced. A document that becomes active again after an
    // empty window was current is therefore announced anew.
    m_lastActivated = doc;
    if (doc)
        emit documentActivated(coreDocumentKey(doc));
}
