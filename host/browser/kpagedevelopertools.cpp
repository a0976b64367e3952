#include "kpagedevelopertools.h"

#include "kpageinspector.h"
#include "kpagereloadwatcher.h"

#include <QByteArray>

namespace
{
bool g_inspect = false;
bool g_watch = false;
} // namespace

void KPageDeveloperTools::setInspectEnabled(bool on)
{
    g_inspect = on;
}

bool KPageDeveloperTools::inspectEnabled()
{
    return g_inspect;
}

void KPageDeveloperTools::setWatchEnabled(bool on)
{
    g_watch = on;
}

bool KPageDeveloperTools::watchEnabled()
{
    return g_watch;
}

void KPageDeveloperTools::setRemoteDebuggingPort(int port)
{
    // The engine reads this when it starts; a bare port would listen on every address.
    if (port > 0 && port <= 65535)
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + QByteArray::number(port));
    else
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
}

void KPageDeveloperTools::attach(QWebEngineView* view, QWebEnginePage* page)
{
    if (g_inspect && view)
        new KPageInspector(view);
    if (g_watch && page)
        new KPageReloadWatcher(page);
}
