#include "kxjsapibrowserwidget.h"

#include "kjsbridgepage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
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
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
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

QWebEnginePage* KxJsapiBrowserWidget::page() const
{
    return m_page;
}

void KxJsapiBrowserWidget::setUrl(const QString& url)
{
    m_url = toUrl(url);
    if (m_page)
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
    onBrowserCreated();
    emit browserCreated();
    if (m_url.isValid())
        m_page->load(m_url);
    // Whoever made the widget may place it (a layout, a pane); if nobody does by the next
    // turn of the event loop, show it as a window of its own at a usable size.
    QTimer::singleShot(0, this, &KxJsapiBrowserWidget::placeIfUnplaced);
}

void KxJsapiBrowserWidget::placeIfUnplaced()
{
    if (isVisible() || testAttribute(Qt::WA_WState_ExplicitShowHide))
        return;
    if (QWidget* p = parentWidget()) {
        const auto layouts = p->findChildren<QLayout*>();
        for (QLayout* l : layouts)
            if (l->indexOf(this) >= 0)
                return;
    }
    setWindowFlag(Qt::Window, true);
    QSize size(960, 680);
    QRect area;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        size = size.boundedTo(area.size() * 0.9);
    resize(size);
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect around = anchor ? anchor->frameGeometry() : area;
    if (around.isValid())
        move(around.center() - QPoint(size.width() / 2, size.height() / 2));
    show();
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

void KxJsapiBrowserWidget::onBrowserClose() {}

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
