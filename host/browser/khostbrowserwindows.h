#pragma once
// The host's own browser windows for the web addresses plug-ins ask it to open (the core
// application's openUrl, e.g. the feedback page). Each costs a page and its renderer, so
// they are kept few: an address already shown is raised, not opened again; at most
// kMaxWindows are open, and a new one closes the one used least recently. A window goes
// away, page and all, when it is closed (also with Escape or Ctrl+W) or its page calls
// window.close(). Its title is the page's title, never its whole address.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVector>

class QWidget;
class KxJsapiBrowserWidget;

class KHostBrowserWindows : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KHostBrowserWindows)

public:
    static KHostBrowserWindows* instance();

    static constexpr int kMaxWindows = 4;

    // Shows url in a window over owner (a child of it, so it goes before the application
    // object); false without an owner or an address.
    bool open(const QUrl& url, QWidget* owner);
    // The open windows, the one used least recently first.
    QVector<KxJsapiBrowserWidget*> windows() const;

private:
    KHostBrowserWindows() = default;
    void prune();

    struct Entry {
        QUrl url;
        QPointer<KxJsapiBrowserWidget> window;
    };
    QVector<Entry> m_windows;
};
