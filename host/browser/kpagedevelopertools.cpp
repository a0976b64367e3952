#include "kpagedevelopertools.h"

#include "kpageinspector.h"
#include "kpagereloadwatcher.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>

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

bool KPageDeveloperTools::setRemoteDebuggingPort(int port, QString* error)
{
    // Chromium's own switches for it, passed through the environment, are not the way
    // either (nor could they be kept to loopback).
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--remote-debugging")) {
        QList<QByteArray> kept;
        for (const QByteArray& flag : flags.split(' '))
            if (!flag.startsWith("--remote-debugging"))
                kept << flag;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", kept.join(' '));
    }
    if (port <= 0 || port > 65535) {
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        return port == 0;
    }
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, quint16(port))) {
            *error = QStringLiteral("cannot serve DevTools on 127.0.0.1:%1: %2")
                         .arg(port)
                         .arg(probe.errorString());
            qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
            return false;
        }
    }
    // The engine reads this when it starts; a bare port would listen on every address.
    qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + QByteArray::number(port));
    return true;
}

void KPageDeveloperTools::attach(QWebEngineView* view, QWebEnginePage* page)
{
    if (g_inspect && view)
        new KPageInspector(view);
    if (g_watch && page)
        new KPageReloadWatcher(page);
}
