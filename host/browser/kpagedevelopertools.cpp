#include "kpagedevelopertools.h"

#include "kpageinspector.h"
#include "kpagereloadwatcher.h"

#include <QByteArray>
#include <QChar>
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

QByteArray KPageDeveloperTools::withoutRemoteDebugging(const QByteArray& flags)
{
    // The words as the engine splits them: white space apart, double quotes taken out
    // wherever they stand (a quoted part may hold spaces).
    QList<QByteArray> words;
    QByteArray word;
    bool quoted = false, inWord = false;
    for (const char c : flags) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && QChar::isSpace(uchar(c))) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;

    QList<QByteArray> kept;
    for (int i = 0; i < words.size(); ++i) {
        const QByteArray& w = words.at(i);
        const int dashes = w.startsWith("--") ? 2 : w.startsWith('-') ? 1 : 0;
        const QByteArray name = w.mid(dashes).split('=').first().toLower();
        if (dashes == 0 || !name.startsWith("remote-debugging")) {
            // A word with a space or nothing at all goes back in quotes, as it came.
            kept << (w.isEmpty() || w.contains(' ') || w.contains('\t') ? '"' + w + '"' : w);
            continue;
        }
        // Its value as the next word, when it has none of its own.
        if (!w.contains('=') && i + 1 < words.size() && !words.at(i + 1).startsWith('-'))
            ++i;
    }
    return kept.join(' ');
}

bool KPageDeveloperTools::setRemoteDebuggingPort(int port, QString* error)
{
    // Chromium's own switches for it, passed through the environment, are not the way
    // either (nor could they be kept to loopback), and one would win over the port below.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray kept = withoutRemoteDebugging(flags);
    if (kept != flags)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", kept);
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
