#pragma once
// What sheetapp's page authors' options switch on for every script page of the process:
// an "Inspect" entry that opens DevTools (KPageInspector), reloading pages of local files
// when their folder changes (KPageReloadWatcher), and the DevTools protocol on loopback.
// KxJsapiBrowserWidget attaches them to each page it makes; set them before that.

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

    // The tools switched on, for a script page's view and page (children of them).
    static void attach(QWebEngineView* view, QWebEnginePage* page);

private:
    KPageDeveloperTools() = delete;
};
