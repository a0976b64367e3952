#include "kxjsapibrowserwidget.h"

#include "kjsbridgepage.h"
#include "klocalaccesspolicy.h"
#include "klocalpackagescheme.h"
#include "kpagedevelopertools.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <unistd.h>

KxJsapiBrowserWidget::KxJsapiBrowserWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

KxJsapiBrowserWidget::~KxJsapiBrowserWidget()
{
    // The view goes first; the page may be inside a page call (a modal dialog run from
    // it), in which case it leaves once that call has returned.
    delete m_view;
    m_view = nullptr;
    if (m_page)
        m_page->destroyWhenIdle();
}

void KxJsapiBrowserWidget::prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KLocalPackageScheme::registerScheme();
    // Chromium reads its switches once, when the engine starts with the first page.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray offline = KLocalAccessPolicy::offlineSwitches();
    if (!flags.contains(offline))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? offline : flags + ' ' + offline);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // On Linux the engine shows screen readers nothing of a page unless this is set
    // before it starts. It costs nothing while no assistive tool listens: the engine
    // builds its tree only then. A value the user gave is left as it is.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
}

QUrl KxJsapiBrowserWidget::toUrl(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QUrl();
    // A path that names a file (absolute, or relative to the working folder) is local.
    if (t.startsWith(u'/') || QFileInfo::exists(t))
        return QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
    return QUrl::fromUserInput(t, QDir::currentPath(), QUrl::AssumeLocalFile);
}

QString KxJsapiBrowserWidget::pageName(const QString& title, const QUrl& url)
{
    const QString text = title.simplified();
    const QString address =
        url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
            .toDisplayString();
    if (text.isEmpty())
        return address;
    // The engine's title of a page without one is its address, in one spelling or
    // another ("127.0.0.1:8080/feedback?…", "file:///…"): never shown as it is.
    const QString query = url.query(QUrl::FullyDecoded);
    const bool hasQuery =
        !query.isEmpty() && (text.contains(query) || text.contains(url.query(QUrl::FullyEncoded)));
    const QUrl asAddress = QUrl::fromUserInput(text);
    const bool isAddress = !text.contains(QLatin1Char(' ')) && asAddress.isValid() &&
                           ((!url.host().isEmpty() && asAddress.host() == url.host()) ||
                            text.startsWith(url.scheme() + QLatin1Char(':')));
    return hasQuery || isAddress ? address : text;
}

void KxJsapiBrowserWidget::namePage()
{
    if (!m_page)
        return;
    const QUrl loaded = m_page->url().isEmpty() ? m_url : m_page->url();
    // The engine's stand-in title of a page without one is the address it loaded.
    QString title = m_page->title();
    if (pageName(title, loaded) != title.simplified())
        title.clear();
    // A local page is served under an address of ours: named by its file, as it was given.
    QUrl shown = loaded;
    const QString local = KLocalPackageScheme::localPathOf(loaded);
    if (!local.isEmpty())
        shown = QUrl::fromLocalFile(local);
    const QString name = pageName(title, shown);
    if (m_view)
        m_view->setAccessibleName(name);
    if (isWindow())
        setWindowTitle(name);
}

QWebEnginePage* KxJsapiBrowserWidget::page() const
{
    return m_page;
}

void KxJsapiBrowserWidget::reportToConsole(const QString& text)
{
    if (m_page)
        m_page->reportToConsole(text);
}

void KxJsapiBrowserWidget::setUrl(const QString& url)
{
    m_url = toUrl(url);
    // A local file's page is shown from its folder, an origin of its own: modules, its
    // own storage, the content policy.
    if (m_url.isLocalFile()) {
        const QUrl served = KLocalPackageScheme::publishLocalFile(m_url);
        if (served.isValid())
            m_url = served;
    }
    if (m_page)
        loadGivenUrl();
}

void KxJsapiBrowserWidget::loadGivenUrl()
{
    // Announced, so the page's access policy tells this load from every other.
    m_page->localAccessPolicy()->expectHostLoad(m_url);
    m_page->load(m_url);
}

void KxJsapiBrowserWidget::ensureBrowserCreated()
{
    if (m_view)
        return;
    m_view = new QWebEngineView(this);
    m_page = new KJsBridgePage(this);
    m_view->setPage(m_page);
    layout()->addWidget(m_view);
    // Inspect, live reload: whatever the page authors' options switched on.
    KPageDeveloperTools::attach(m_view, m_page);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        onLoadFinish(ok);
        if (!ok)
            onLoadError(m_page ? m_page->requestedUrl() : m_url);
        emit loadFinished(ok);
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                onRenderProcessTerminated(int(status), exitCode);
            });
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, [this] { onBrowserClose(); });
    connect(m_page, &QWebEnginePage::titleChanged, this, &KxJsapiBrowserWidget::namePage);
    connect(m_page, &QWebEnginePage::urlChanged, this, &KxJsapiBrowserWidget::namePage);
    onBrowserCreated();
    emit browserCreated();
    if (m_url.isValid())
        loadGivenUrl();
    namePage();
    // Whoever made the widget may place it (a layout, a pane); if nobody does by the next
    // turn of the event loop, it becomes a window of its own.
    QTimer::singleShot(0, this, &KxJsapiBrowserWidget::placeIfUnplaced);
}

void KxJsapiBrowserWidget::placeIfUnplaced()
{
    // Placed by its owner: in a layout, moved or sized, or hidden on purpose. Being
    // visible says nothing: a parent shown meanwhile shows its children with it.
    if (testAttribute(Qt::WA_Moved) || testAttribute(Qt::WA_Resized))
        return;
    if (!isVisible() && testAttribute(Qt::WA_WState_ExplicitShowHide))
        return;
    if (QWidget* p = parentWidget()) {
        const auto layouts = p->findChildren<QLayout*>();
        for (QLayout* l : layouts)
            if (l->indexOf(this) >= 0)
                return;
    }
    // A window of its own: as a plain child it sits in its parent's corner at a
    // child's default size, under whatever the parent shows there.
    if (!isWindow())
        setWindowFlag(Qt::Window, true); // hides it until shown below
    namePage();
    m_showAsOwnWindow = true;
    m_hostWindow = true;
    // Nobody else holds it: closing the window is the end of it (and of its page).
    setAttribute(Qt::WA_DeleteOnClose);
    // Titled after its page, as a browser's window is (its address until it has one).
    const auto title = [this] {
        const QString t = m_page ? m_page->title() : QString();
        setWindowTitle(t.isEmpty() || !m_page ? m_url.toDisplayString() : t);
    };
    title();
    if (m_page)
        connect(m_page, &QWebEnginePage::titleChanged, this, title);
    // A parent window not on screen yet would come up over the page: wait for it.
    QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
    if (anchor && !anchor->isVisible()) {
        m_anchor = anchor;
        anchor->installEventFilter(this);
        return;
    }
    showAsOwnWindow();
}

void KxJsapiBrowserWidget::showAsOwnWindow()
{
    // Placed meanwhile (put into a layout, or shown by its owner): theirs.
    if (!m_showAsOwnWindow || !isWindow() || isVisible())
        return;
    m_showAsOwnWindow = false;
    QSize size(960, 680);
    QRect area;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        size = size.boundedTo(area.size() * 0.9);
    resize(size);
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
    QRect around = anchor ? anchor->frameGeometry() : area;
    if (!around.isValid())
        around = area;
    if (around.isValid()) {
        QPoint topLeft = around.center() - QPoint(size.width() / 2, size.height() / 2);
        if (area.isValid()) // the whole page on the screen
            topLeft = QPoint(
                qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - size.width())),
                qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() - size.height())));
        move(topLeft);
    }
    show();
    raise();
    activateWindow();
}

bool KxJsapiBrowserWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_anchor && event->type() == QEvent::Show) {
        m_anchor->removeEventFilter(this);
        m_anchor = nullptr;
        // After the window's own show has settled, so the page lands on top of it.
        QTimer::singleShot(0, this, &KxJsapiBrowserWidget::showAsOwnWindow);
    }
    return QWidget::eventFilter(watched, event);
}

void KxJsapiBrowserWidget::onBrowserCreated() {}

void KxJsapiBrowserWidget::onLoadFinish(bool) {}

void KxJsapiBrowserWidget::onLoadError(const QUrl& url)
{
    // The engine shows its own error page; say which address failed for whoever debugs.
    qWarning("jsapiservice: could not load %s", qPrintable(url.toDisplayString()));
}

void KxJsapiBrowserWidget::onJsObjectCreate(const KxJsFrameInfo*, QString&, KJsContextHandle) {}

void KxJsapiBrowserWidget::onJsObjectWanted(const KxJsFrameInfo&, const QUrl&, bool& wanted)
{
    wanted = false;
}

void KxJsapiBrowserWidget::onRenderProcessTerminated(int status, int exitCode)
{
    if (status != QWebEnginePage::NormalTerminationStatus)
        qWarning("jsapiservice: page renderer ended (status %d, code %d)", status, exitCode);
}

void KxJsapiBrowserWidget::onBrowserClose()
{
    // The page closes the window the host made for it; a widget placed by its owner
    // stays the owner's to close.
    if (m_hostWindow && isWindow())
        close();
}

bool KxJsapiBrowserWidget::onWindowProc(void*, long*)
{
    return false;
}

bool KxJsapiBrowserWidget::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    if (onWindowProc(message, result))
        return true;
    return QWidget::nativeEvent(eventType, message, result);
}

void KxJsapiBrowserWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget that was given an address starts its browser once it is on screen.
    if (!m_view && m_url.isValid())
        ensureBrowserCreated();
}

void KxJsapiBrowserWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}
