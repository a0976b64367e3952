#pragma once
// What sheetapp's page authors' options switch on for every script page of the process:
// an "Inspect" entry that opens DevTools (KPageInspector), reloading pages of local files
// when their folder changes (KPageReloadWatcher), and the DevTools protocol on loopback.
// KxJsapiBrowserWidget attaches them to each page it makes; set them before that.

#include <QByteArray>

class QString;
class QWebEngineView;
class QWebEnginePage;

class KPageDeveloperTools
{
public:
    static void setInspectEnabled(bool on);
    static bool inspectEnabled();
    static void setWatchEnabled(bool on);
    static bool watchEnabled();

    // Before the browser engine starts (the first page): the DevTools protocol on
    // 127.0.0.1:port, or with 0 on no port at all, whatever the environment says. Only the
    // command line asks for a port: whoever reaches it can run script in every page.
    // False with *error when the port cannot be had (the engine would fail silently).
    static bool setRemoteDebuggingPort(int port, QString* error);

    // flags (QTWEBENGINE_CHROMIUM_FLAGS) without any of Chromium's remote-debugging switches,
    // in every spelling the engine reads: one or two dashes, quoted in whole or in part,
    // a value after "=" or as the next word.
    static QByteArray withoutRemoteDebugging(const QByteArray& flags);

    // The tools switched on, for a script page's view and page (children of them).
    static void attach(QWebEngineView* view, QWebEnginePage* page);

private:
    KPageDeveloperTools() = delete;
};
