// Script pages opened by the plug-in in a real browser engine: the "OpenPlatform"
// object, theme events, the "debug_url" setting, which documents get the object, and
// bad calls from pages.

#include "kbrowsertestmain.h"
#include "kjsbridgepage.h"
#include "kjsextensionfactory.h"

#include "kapplication.h"
#include "kappskin.h"
#include "kmainwindow.h"
#include "kpluginssettings.h"
#include "scripthost/kthemeeventapiimpl.h"
#include "scripthost/kxjstemplatebrowserwidget.h"
#include "servicemanager/kservicemanager.h"

#include <QDesktopServices>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace tmplhost;

namespace
{

// The pages' console warnings while set (the engine writes them to the "js" category).
QStringList* g_console = nullptr;
// Holds what qInstallMessageHandler() returned in initTestCase(); null until then.
QtMessageHandler g_previousHandler = nullptr;
// Sorts messages while g_console is set: warnings of the "js" category go into the list and
// nowhere else. Everything else, and every message while g_console is null, goes on to the handler
// installed before.
void recordConsole(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_console && type == QtWarningMsg && context.category &&
        qstrcmp(context.category, "js") == 0) {
        // The list is filled from inside the message handler, so a test can count console lines
        // without parsing the log.
        g_console->append(text);
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Stands in for the system browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // In order of arrival, duplicates kept, so the size is the number of addresses really handed
    // over.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name "open" given to setUrlHandler(), so it has to stay a
    // slot of that name taking one QUrl.
    void open(const QUrl& url) { urls << url; }
};

// Serves one small page for every path, on loopback.
class PageServer : public QTcpServer
{
public:
    // The inline script stores the type while the page is being parsed, so "seen" tells whether
    // the object was there before the page's own scripts ran. typeof gives the string "undefined"
    // for a missing name instead of throwing, which lets a test read the refused case as a plain
    // value.
    QByteArray body = "<!doctype html><script>window.seen = typeof OpenPlatform;</script>";
    PageServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back through serverPort(). A
        // failed listen() shows only in isListening(), so a test checks that first.
        listen(QHostAddress::LocalHost, 0);
        // One newConnection signal may stand for several waiting sockets, so the loop takes them
        // until none is left.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                // The socket is also the context object of the connection, so the lambda cannot
                // run once the socket has been destroyed.
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    // The length is taken from body at the moment of the reply, so a test may
                    // change body between requests and the header still fits.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: "
                             "close\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // disconnectFromHost() closes only after the written bytes have gone out, so
                    // the reply is not cut short.
                    s->disconnectFromHost();
                });
                // Sockets are children of the server and would otherwise pile up until it is
                // destroyed.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
};

// The order counts: pageSeesExactlyTheMethodTable() joins this list with commas and compares it
// with Object.keys(), which gives names in the order they were added. A method added, dropped or
// moved has to be changed here too.
const QStringList kMethodNames{"GetUserInfoAsync",
                               "IsLogin",
                               "Login",
                               "CreateTaskPane",
                               "OpenWebUrl",
                               "GetSystemInfo",
                               "OnThemeChange",
                               "OffThemeChange",
                               "IsDataStoreLogined",
                               "LoginDataStore",
                               "GetDataStoreFuncs",
                               "SearchDataStore",
                               "GetDataStorePrivilegeInfo",
                               "GetDataStoreFuncsData",
                               "GetDataStoreFuncsDataByTime"};

// The callback gets its answer as text, and the tests compare the whole string, so spacing and key
// order matter as much as the theme name.
const char* kDark = "{\"code\":0,\"data\":{\"theme\":\"dark\"}}";
const char* kLight = "{\"code\":0,\"data\":{\"theme\":\"light\"}}";

// Writes one key of the "tmplhostopts" group. A null QVariant, as init() passes, removes the key
// instead of storing an empty value.
void setOption(const QString& key, const QVariant& value)
{
    KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("tmplhostopts"));
    if (value.isNull())
        settings.remove(key);
    else
        settings.setValue(key, value);
}

} // namespace

// All tests share one main window and one service manager. init() puts the skin and the options
// back before each test, and cleanup() deletes the pages and checks that the live counters are
// back at zero, so a test that leaves something behind fails itself and not a later one.
class TestScriptPages : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so a page written once can be loaded again by name later
    // in the same test.
    QTemporaryDir m_dir;
    KxMainWindow* m_window = nullptr;
    KServiceManager* m_manager = nullptr;

    // Returns a plain file path, not a URL. The body is placed inside the body element, so scripts
    // in it run while the page is parsed. Writing the same name again replaces the old content.
    QString writePage(const QString& name, const QByteArray& body)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("<!doctype html><html><body>" + body + "</body></html>");
        return path;
    }

    // findChildren() searches the whole tree below the plug-in's parent widget, so pages inside
    // containers are found too.
    QList<KxJsTemplateBrowserWidget*> widgets() const
    {
        return m_window->pluginParentWidget()->findChildren<KxJsTemplateBrowserWidget*>();
    }

    // loadJsFile, then the new widget once its page has loaded.
    KxJsTemplateBrowserWidget* load(const QString& fileName)
    {
        // loadJsFile only answers true or false, so the new widget is found as the one that was
        // not in this list before the call.
        const auto before = widgets();
        bool ok = false;
        // The method is called by name through the meta-object. If no such method can be called,
        // ok keeps its false and load() returns null.
        QMetaObject::invokeMethod(m_manager, "loadJsFile", Q_RETURN_ARG(bool, ok),
                                  Q_ARG(QString, fileName));
        if (!ok)
            return nullptr;
        KxJsTemplateBrowserWidget* w = nullptr;
        for (auto* c : widgets())
            if (!before.contains(c))
                w = c;
        // The spy is made after the call, which relies on loadFinished arriving only once the
        // event loop runs again. A timeout of 15 seconds gives a warning and still returns the
        // widget, so the caller's own comparison is what fails.
        if (w && !QSignalSpy(w, &KxJsapiBrowserWidget::loadFinished).wait(15000))
            qWarning("page did not load");
        return w;
    }

    // Switching the skin is how the tests cause a theme event: "midnight_dark" is answered with
    // kDark and "classic" with kLight.
    void setSkin(const char* name) { KApplication::skin()->setCurSkinName(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        // Installed before any page exists, so no console line of a page can miss it. The handler
        // it replaces is kept for forwarding.
        g_previousHandler = qInstallMessageHandler(recordConsole);
        QVERIFY(m_dir.isValid());
        KxApplication::setJsExtentionFactory(KJsExtentionFactory::instance());
        m_manager = KServiceManager::instance();
        // Starts as true, so the false checked below can only come from the call itself.
        bool ok = true;
        // No main window yet: nothing can hold the page.
        QMetaObject::invokeMethod(m_manager, "loadJsFile", Q_RETURN_ARG(bool, ok),
                                  Q_ARG(QString, "x.html"));
        QVERIFY(!ok);
        m_window = KxApplication::instance()->createMainWindow();
        QVERIFY(m_window);
    }
    void init()
    {
        // A light skin is the starting point, which makes the later switch to "midnight_dark" a
        // real change. No page of an earlier test is left to hear this one.
        setSkin("classic");
        // Both options are kept in the settings, not in the test object, so a value set by one
        // test would otherwise reach the next.
        setOption("debug_url", QVariant());
        setOption("trusted_origins", QVariant());
    }
    void cleanup()
    {
        // Deletes the pages directly, without navigating them away first, so the checks below also
        // cover a widget destroyed while its page is still subscribed.
        qDeleteAll(widgets());
        // Gives the event loop 20 ms for work the deletions have put off; the counters are read
        // only after that.
        QTest::qWait(20);
        QCOMPARE(KJsBridgePage::liveCallbackCount(), 0);
        QCOMPARE(KJsBridgePage::liveContextCount(), 0);
        QCOMPARE(KJsExtentionTemplate::liveCount(), 0);
        QCOMPARE(m_manager->themeEventApi()->subscriberCount(), 0);
    }
    void cleanupTestCase()
    {
        delete m_window; // views go before the application object
        KServiceManager::destroyInstance();
        // No event loop runs after this, so objects waiting in deleteLater() are deleted here by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void pageSeesExactlyTheMethodTable()
    {
        auto* w = load(writePage("names.html",
                                 "<script>window.seen = typeof OpenPlatform;"
                                 "window.names = Object.keys(OpenPlatform).join();</script>"));
        QVERIFY(w);
        QCOMPARE(runScript(w->page(), "seen").toString(), QStringLiteral("object"));
        QCOMPARE(runScript(w->page(), "names").toString(), kMethodNames.join(u','));
        QCOMPARE(w->url(), shownAt(m_dir.filePath("names.html")));
        // A second page has an object of its own.
        auto* second = load(m_dir.filePath("names.html"));
        // Loading the same file twice must give two widgets, not reuse the first.
        QVERIFY(second && second != w);
        QCOMPARE(runScript(second->page(), "seen").toString(), QStringLiteral("object"));
    }

    // Follows two pages through three skin changes. Dark brings both to one answer and classic to
    // two; after the first page unsubscribes, the next dark brings only the second to three while
    // the first stays at two.
    void themeChangesReachEverySubscribedPage()
    {
        const QString path = writePage(
            "theme.html", "<script>window.got = [];"
                          "OpenPlatform.OnThemeChange(function (t) { got.push(t); });</script>");
        auto* one = load(path);
        auto* two = load(path);
        QVERIFY(one && two);
        QCOMPARE(m_manager->themeEventApi()->subscriberCount(), 2);
        setSkin("midnight_dark");
        QVERIFY(waitForScript(one->page(), "got.length === 1"));
        QVERIFY(waitForScript(two->page(), "got.length === 1"));
        settle(); // one answer each, not more
        QCOMPARE(runScript(one->page(), "got.length").toInt(), 1);
        QCOMPARE(runScript(two->page(), "got.length").toInt(), 1);
        QCOMPARE(runScript(one->page(), "got[0]").toString(), QString::fromLatin1(kDark));
        QCOMPARE(runScript(two->page(), "got[0]").toString(), QString::fromLatin1(kDark));
        setSkin("classic");
        QVERIFY(waitForScript(one->page(), "got.length === 2"));
        QCOMPARE(runScript(one->page(), "got[1]").toString(), QString::fromLatin1(kLight));

        // Unsubscribed: no more answers for that page; the other still hears.
        runScript(one->page(), "OpenPlatform.OffThemeChange(); true");
        setSkin("midnight_dark");
        // Waiting for the page that still listens proves the event has gone out. Only then does
        // the unchanged count of the other page mean anything.
        QVERIFY(waitForScript(two->page(), "got.length === 3"));
        settle();
        QCOMPARE(runScript(one->page(), "got.length").toInt(), 2);
    }

    void navigatedAwayPageStopsHearing()
    {
        auto* w = load(writePage(
            "nav1.html",
            "<script>OpenPlatform.OnThemeChange(function (t) { document.title = t; });</script>"));
        QVERIFY(w);
        QCOMPARE(m_manager->themeEventApi()->subscriberCount(), 1);
        // The spy is made before setUrl(), so the signal cannot be missed, and the wait cannot be
        // satisfied by the first page's load.
        QSignalSpy loaded(w, &KxJsapiBrowserWidget::loadFinished);
        w->setUrl(writePage("nav2.html", "<script>window.got = 0;</script>"));
        QVERIFY(loaded.wait(15000));
        // The old document's page object went with it, and so did its subscription.
        QCOMPARE(m_manager->themeEventApi()->subscriberCount(), 0);
        setSkin("midnight_dark");
        settle();
        // The old callback would have written the theme text into the title, and the new page sets
        // none, so an empty title shows that nothing was heard.
        QCOMPARE(runScript(w->page(), "document.title").toString(), QString());
    }

    // With debug_url set, the file name given to loadJsFile is ignored and the other page still
    // gets the object.
    void debugUrlReplacesTheFileName()
    {
        const QString debugPage =
            writePage("debug.html", "<script>window.which = 'debug';</script>");
        setOption("debug_url", QUrl::fromLocalFile(debugPage).toString());
        auto* w = load(writePage("given.html", "<script>window.which = 'given';</script>"));
        QVERIFY(w);
        QCOMPARE(runScript(w->page(), "which").toString(), QStringLiteral("debug"));
        QCOMPARE(runScript(w->page(), "typeof OpenPlatform").toString(), QStringLiteral("object"));
        // Clearing the value between two loads is enough to get the given file back, so the
        // setting has to be read at each load and not kept from the first.
        setOption("debug_url", QString());
        auto* plain = load(m_dir.filePath("given.html"));
        QCOMPARE(runScript(plain->page(), "which").toString(), QStringLiteral("given"));
    }

    void onlyTrustedMainFramesGetTheObject()
    {
        PageServer server;
        QVERIFY(server.isListening());
        // A web page with a sub-frame from another origin, then a navigation there (local
        // pages reach no web address at all).
        const QString given = server.url("/host").replace("127.0.0.1", "localhost");
        auto* w = load(given);
        QVERIFY(w);
        QVERIFY(waitForScript(w->page(), "typeof OpenPlatform === 'object'"));
        runScript(w->page(), QStringLiteral("var f = document.createElement('iframe'); f.src = "
                                            "'%1'; document.body.appendChild(f); true")
                                 .arg(server.url("/frame")));
        QSignalSpy loaded(w, &KxJsapiBrowserWidget::loadFinished);
        runScript(w->page(),
                  QStringLiteral("location.href = '%1'; true").arg(server.url("/other")));
        QVERIFY(loaded.wait(15000));
        // Makes sure the new document is the one being asked; the page before it would answer
        // "object" to the next check.
        QCOMPARE(runScript(w->page(), "location.pathname").toString(), QStringLiteral("/other"));
        QCOMPARE(runScript(w->page(), "seen").toString(), QStringLiteral("undefined"));

        // The widget's own origin is trusted, and so is one listed in trusted_origins.
        auto* own = load(server.url("/own"));
        QVERIFY(own);
        QCOMPARE(runScript(own->page(), "seen").toString(), QStringLiteral("object"));
        // The wanted origin comes second, after a comma and a space, so the list has to be split
        // and trimmed to match. The port is part of the entry.
        setOption(
            "trusted_origins",
            QStringLiteral("https://x.example, http://127.0.0.1:%1").arg(server.serverPort()));
        auto* listed = load(given);
        QSignalSpy listedLoaded(listed, &KxJsapiBrowserWidget::loadFinished);
        runScript(listed->page(),
                  QStringLiteral("location.href = '%1'; true").arg(server.url("/listed")));
        QVERIFY(listedLoaded.wait(15000));
        QCOMPARE(runScript(listed->page(), "seen").toString(), QStringLiteral("object"));
    }

    // 300 "OpenWebUrl" calls of a page open 3 addresses; each dropped one is a warning
    // on the page's console. A reload starts no new count.
    void openWebUrlFlood()
    {
        UrlRecorder opened;
        // Sends every https address opened by this process to the recorder, so no real browser
        // starts.
        QDesktopServices::setUrlHandler("https", &opened, "open");
        QStringList console;
        // From here recordConsole() puts the page's warnings into the local list.
        g_console = &console;
        auto* w = load(writePage("flood.html", ""));
        QVERIFY(w);
        runScript(w->page(), "for (var i = 0; i < 300; ++i)"
                             "  OpenPlatform.OpenWebUrl('https://flood.example/' + i); true");
        // 300 calls less the 3 opened leave 297 warnings. They arrive through the event loop,
        // hence the retry. Once all are in, each call is accounted for and the 3 below is final.
        QTRY_COMPARE(console.size(), 297);
        QCOMPARE(opened.urls.size(), 3);
        // The loop counts from 0, so addresses 0, 1 and 2 are opened and 3 is the first one
        // dropped.
        QVERIFY2(console.first().contains("OpenWebUrl: https://flood.example/3 was not opened: "
                                          "a page opens at most 3 addresses within 10 seconds"),
                 qPrintable(console.first()));
        QSignalSpy reloaded(w, &KxJsapiBrowserWidget::loadFinished);
        w->page()->triggerAction(QWebEnginePage::Reload);
        QVERIFY(reloaded.wait(15000));
        runScript(w->page(), "OpenPlatform.OpenWebUrl('https://flood.example/again'); true");
        // The call after the reload is the 298th warning, not a fourth opened address. This holds
        // only while the reload ends within the same 10 seconds as the first calls.
        QTRY_COMPARE(console.size(), 298);
        QCOMPARE(opened.urls.size(), 3);
        g_console = nullptr;
        QDesktopServices::unsetUrlHandler("https");
    }

    // Every call has to return undefined without throwing, and none may leave a subscription or
    // run a callback.
    void badCallsAreDroppedQuietly()
    {
        auto* w =
            load(writePage("bad.html", "<script>window.got = [];"
                                       "window.cb = function (t) { got.push(t); };</script>"));
        QVERIFY(w);
        // "cb" is a working function of the page, so a call that is wrongly accepted and answered
        // would show up in "got".
        const char* calls[] = {
            // wrong counts and non-function callbacks for every method
            "OpenPlatform.GetUserInfoAsync()",
            "OpenPlatform.GetUserInfoAsync('x')",
            "OpenPlatform.GetSystemInfo('function(){}')",
            "OpenPlatform.OnThemeChange()",
            "OpenPlatform.OnThemeChange({})",
            "OpenPlatform.OnThemeChange(null)",
            "OpenPlatform.OnThemeChange(42)",
            "OpenPlatform.IsDataStoreLogined(1)",
            "OpenPlatform.LoginDataStore(cb)",
            "OpenPlatform.LoginDataStore('a')",
            "OpenPlatform.LoginDataStore(cb, cb)",
            "OpenPlatform.GetDataStoreFuncs(null, cb)",
            "OpenPlatform.SearchDataStore('a', 'b', 1, cb)",
            "OpenPlatform.SearchDataStore(cb, 'b', 1, 2, cb)",
            "OpenPlatform.GetDataStorePrivilegeInfo(undefined, cb)",
            "OpenPlatform.GetDataStoreFuncsData('a', 'b', cb)",
            "OpenPlatform.GetDataStoreFuncsDataByTime('a', 'b', 'c', 'd', cb)",
            "OpenPlatform.CreateTaskPane()",
            "OpenPlatform.CreateTaskPane(cb)",
            "OpenPlatform.CreateTaskPane('javascript:alert(1)')",
            "OpenPlatform.OpenWebUrl()",
            "OpenPlatform.OpenWebUrl(cb)",
            "OpenPlatform.OpenWebUrl('file:///etc/passwd')",
            "OpenPlatform.OffThemeChange(1, 2, 3)",

            // huge strings
            "OpenPlatform.OpenWebUrl('x'.repeat(10 * 1024 * 1024))",
            "OpenPlatform.LoginDataStore('x'.repeat(10 * 1024 * 1024), 5)",
        };
        // Each call is wrapped in a function that compares its result with undefined. The text of
        // the call is the failure message, which names the entry that broke.
        for (const char* c : calls)
            QVERIFY2(
                runScript(w->page(),
                          QStringLiteral("(function(){ var r = %1; return r === undefined; })()")
                              .arg(QLatin1String(c)))
                    .toBool(),
                c);
        QCOMPARE(m_manager->themeEventApi()->subscriberCount(), 0);
        // A theme change after the bad calls would bring out a subscription the count above had
        // missed.
        setSkin("midnight_dark");
        settle();
        QCOMPARE(runScript(w->page(), "got.length").toInt(), 0);
    }

    void callsAroundNavigation()
    {
        auto* w = load(writePage("during.html", ""));
        QVERIFY(w);
        // Made before the script, because the script itself starts the navigation. The bare file
        // name works as an address since both pages lie in the same folder.
        QSignalSpy loaded(w, &KxJsapiBrowserWidget::loadFinished);
        // Subscribes and leaves at once; the next document must hear nothing.
        runScript(w->page(),
                  QStringLiteral("OpenPlatform.OnThemeChange(function (t) { document.title = t; });"
                                 "location.href = '%1'; true")
                      .arg(QFileInfo(writePage("after.html", "<script>window.ok = 1;</script>"))
                               .fileName()));
        QVERIFY(loaded.wait(15000));
        setSkin("midnight_dark");
        settle();
        // Shows that the second document is loaded; without this the empty title could belong to a
        // page that never changed.
        QCOMPARE(runScript(w->page(), "window.ok").toInt(), 1);
        QCOMPARE(runScript(w->page(), "document.title").toString(), QString());
        // Calls from unload handlers and right after load are harmless too.
        runScript(w->page(), "window.onpagehide = function () { "
                             "OpenPlatform.OnThemeChange(function () {}); }; true");
        // Leaving the page fires the pagehide handler, which subscribes while its document is
        // going away. A subscription that outlived it would be caught by the subscriber count in
        // cleanup().
        QSignalSpy again(w, &KxJsapiBrowserWidget::loadFinished);
        w->setUrl(m_dir.filePath("during.html"));
        QVERIFY(again.wait(15000));
        runScript(w->page(), "OpenPlatform.OffThemeChange(); OpenPlatform.IsLogin(); true");
    }
};

TMPLHOST_BROWSER_TEST_MAIN(TestScriptPages, KxApplication)
#include "tst_scriptpages.moc"
