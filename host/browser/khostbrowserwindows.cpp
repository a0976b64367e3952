#include "khostbrowserwindows.h"

#include "kxjsapibrowserwidget.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

namespace
{

// A window of the host's for one address: its page may close it (window.close()).
class KHostBrowserWindow final : public KxJsapiBrowserWidget
{
public:
    using KxJsapiBrowserWidget::KxJsapiBrowserWidget;

protected:
    void onBrowserClose() override { close(); }
};

} // namespace

KHostBrowserWindows* KHostBrowserWindows::instance()
{
    static KHostBrowserWindows* windows = new KHostBrowserWindows; // holds no widget
    return windows;
}

void KHostBrowserWindows::prune()
{
    for (int i = m_windows.size() - 1; i >= 0; --i)
        if (!m_windows.at(i).window)
            m_windows.remove(i);
}

QVector<KxJsapiBrowserWidget*> KHostBrowserWindows::windows() const
{
    QVector<KxJsapiBrowserWidget*> out;
    for (const Entry& e : m_windows)
        if (e.window)
            out << e.window.data();
    return out;
}

bool KHostBrowserWindows::open(const QUrl& url, QWidget* owner)
{
    if (!owner || !url.isValid() || url.isEmpty())
        return false;
    prune();
    for (int i = 0; i < m_windows.size(); ++i) {
        if (m_windows.at(i).url != url)
            continue;
        // Shown already: raised as it is (a half-filled form stays).
        Entry e = m_windows.takeAt(i);
        m_windows.append(e);
        e.window->showNormal();
        e.window->raise();
        e.window->activateWindow();
        return true;
    }
    while (m_windows.size() >= kMaxWindows) {
        // Deleted now, not at the next turn: the count must not grow in a burst.
        Entry oldest = m_windows.takeFirst();
        delete oldest.window.data();
    }

    auto* browser = new KHostBrowserWindow(owner);
    browser->setWindowFlags(Qt::Window);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    // Named after the page's title once it has one; never after the whole address (the
    // feedback page's carries the device key).
    browser->setWindowTitle(KxJsapiBrowserWidget::pageName(QString(), url));
    // Closed from the keyboard as a dialog is.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        QObject::connect(new QShortcut(keys, browser), &QShortcut::activated, browser,
                         &QWidget::close);
    QSize size(1000, 720);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    browser->resize(size);
    // Over the main window, as a dialog of it would be (a window manager may not place it).
    const QWidget* anchor = owner->window();
    browser->move(anchor->frameGeometry().center() -
                  QPoint(browser->width() / 2, browser->height() / 2));
    browser->setUrl(url.toString(QUrl::FullyEncoded));
    browser->show();
    m_windows.append({url, browser});
    return true;
}
