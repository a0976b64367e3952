// The page authors' tools of the browser library in real pages: console lines (an error
// thrown in a page function the host calls back is the page's, at its own line), the
// "Inspect" entry and its DevTools window, and live reload of pages of local files.

#include "kbrowsertestmain.h"
#include "kjsbridgepage.h"
#include "kjsextensionfactory.h"
#include "kpageconsole.h"
#include "kpagedevelopertools.h"
#include "kpageextension.h"
#include "kpageinspector.h"
#include "kpagereloadwatcher.h"
#include "kunknownimpl.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <vector>

namespace
{

// Callbacks the page handed to "Keep", in order.
std::vector<IKJsCallback*> g_kept;
// "Keep" answers its callback at once, inside the page's call.
bool g_answerDuringCall = false;

// Each entry carries the one reference that QueryInterface took in KeepObject::invoke; this gives
// it back. The vector is cleared straight after, so no released pointer can be answered or
// released again.
void releaseKept()
{
    for (IKJsCallback* c : g_kept)
        c->Release();
    g_kept.clear();
}

// Calls the page function with one string and returns what call() reports. The string is allocated
// here, so VariantClear frees it once the call is over.
HRESULT answer(IKJsCallback* callback, const char16_t* text)
{
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(text);
    const HRESULT hr = callback->call(&arg, 1);
    VariantClear(&arg);
    return hr;
}

// Gives the page a single method, Keep, with one callback parameter. That is why
// KeepObject::invoke can ignore which method was called.
class KeepTemplate final
    : public KUnknownImpl<IJSExtentionTemplateHandler, IID_IJSExtentionTemplateHandler>
{
public:
    HRESULT initTemplate(IKJsMethodTableBuilder* b) override
    {
        b->addMethod(u"Keep", 0, 1)->addParam(KJS_PARAM_VARIANT, 0, KJS_PARAM_CALLBACK);
        return S_OK;
    }
};

class KeepObject final
    : public KUnknownImpl<IJSExtentionObjectHandler, IID_IJSExtentionObjectHandler>
{
public:
    HRESULT invoke(void*, int32_t, void*, IKJsArgumentList* args, IKJsResultSink*, void*) override
    {
        IKJsCallback* cb = nullptr;
        // The order of the tests matters: the count before at(0), and the type before punkVal is
        // read. A successful QueryInterface adds the reference that g_kept then owns until
        // releaseKept().
        if (args->count() > 0 && args->at(0)->vt == VT_UNKNOWN &&
            args->at(0)->punkVal->QueryInterface(IID_IKJsCallback, reinterpret_cast<void**>(&cb)) ==
                S_OK)
            g_kept.push_back(cb);
        // The callback is already in g_kept here, so an answer during the call leaves the same
        // bookkeeping as a later one. cb is still null if the argument was missing or no callback.
        if (cb && g_answerDuringCall)
            answer(cb, u"during the call");
        return S_OK;
    }
};

using TestWidget = pagefakes::ExtensionWidget<KeepTemplate, KeepObject>;

// Waits for a line of the page console that contains text; the lines seen go to *seen.
bool waitForLine(const QSignalSpy& spy, const QString& text, QStringList* seen = nullptr,
                 int timeoutMs = 10000)
{
    // The whole spy is searched on every pass, so a line logged before this call counts too, and
    // the do loop looks once even with a timeout of 0. On timeout seen is filled as well, which
    // lets a failed check print what the console did say.
    QElapsedTimer t;
    t.start();
    do {
        for (const QList<QVariant>& args : spy) {
            if (args.at(0).toString().contains(text)) {
                if (seen)
                    for (const QList<QVariant>& a : spy)
                        *seen << a.at(0).toString();
                return true;
            }
        }
        QTest::qWait(10);
    } while (t.elapsed() < timeoutMs);
    if (seen)
        for (const QList<QVariant>& a : spy)
            *seen << a.at(0).toString();
    return false;
}

QMenu* waitForPopupMenu(int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // The cast gives null for a popup that is no menu, and polling goes on. The menu is only
        // borrowed; null means that none was visible in time.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            if (menu->isVisible())
                return menu;
        QTest::qWait(20);
    }
    return nullptr;
}

// Leaves out separators and strips the mnemonic mark, so that "&Inspect" compares equal to
// "Inspect".
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << QString(a->text()).remove(u'&');
    return texts;
}

} // namespace

class TestPageDevTools : public QObject
{
    Q_OBJECT

private:
    // One folder serves all the tests and its files stay from one test to the next, so each test
    // uses file names of its own.
    QTemporaryDir m_dir;

    // Creates the file or overwrites it in place. QFile closes and flushes when it goes out of
    // scope, so the data is written before the caller gets the path. A subfolder in name must
    // exist already.
    QString writeFile(const QString& name, const QByteArray& data)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(data);
        return path;
    }

    // The caller owns the widget. A failed load only warns and still returns it, so the test then
    // fails at its own checks.
    TestWidget* open(const QString& path)
    {
        auto* w = new TestWidget;
        w->resize(500, 400);
        if (!pagefakes::showAndLoad(w, path))
            qWarning("page did not load");
        return w;
    }

private slots:
    // Runs after every test and data row, when the test's scoped widget is already gone. The
    // references in g_kept must be dropped and the queued deletions done before the count, or
    // callbacks still held would be counted as live.
    void cleanup()
    {
        releaseKept();
        g_answerDuringCall = false;
        // Both switches are static and outlive a test; watchIsOffWithoutTheOption never sets its
        // own and relies on this reset.
        KPageDeveloperTools::setInspectEnabled(false);
        KPageDeveloperTools::setWatchEnabled(false);
        QTest::qWait(20); // queued page deletions
        QCOMPARE(KJsBridgePage::liveCallbackCount(), 0);
    }

    void consoleLine_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        const auto info = int(QWebEnginePage::InfoMessageLevel);
        const auto error = int(QWebEnginePage::ErrorMessageLevel);
        QTest::newRow("script file")
            << "file:///p/index.html" << error << "Uncaught TypeError: x" << 7 << "file:///p/app.js"
            << "page file:///p/app.js:7: error: Uncaught TypeError: x";
        QTest::newRow("no source: the page")
            << "file:///p/index.html" << int(QWebEnginePage::WarningMessageLevel) << "w" << 0 << ""
            << "page file:///p/index.html:0: warning: w";
        // Written raw, the break would put "sheetapp: ready" at the start of an output line, as if
        // it were not the page's text. "\r\n" becomes four visible characters.
        QTest::newRow("line breaks stay on one line")
            << "http://h/" << info << "a\nsheetapp: ready\r\nb" << 1 << "http://h/x.js"
            << "page http://h/x.js:1: info: a\\nsheetapp: ready\\r\\nb";
        QTest::newRow("control characters")
            << "http://h/" << info << QString("a\x1b[2Jb\x7f") << 1 << "http://h/x.js"
            << "page http://h/x.js:1: info: a\\x1b[2Jb\\x7f";
        // U+2028 is escaped with four hex digits, where the control characters above take two.
        QTest::newRow("unicode line separator")
            << "http://h/" << info << QString("a") + QChar(0x2028) + "b" << 1 << ""
            << "page http://h/:1: info: a\\x2028b";
        QTest::newRow("query, fragment and user information are not shown")
            << "https://u:pw@h/p.html?code=secret#f" << info << "m" << 3
            << "https://u:pw@h/p.html?code=secret#f"
            << "page https://h/p.html:3: info: m";
        // Percent signs are text: neither an address's escapes nor a message's "%1" are
        // places for the parts that follow.
        QTest::newRow("escapes in the address")
            << "http://h/a%1Ab%20.html" << info << "m %1" << 4 << ""
            << "page http://h/a%1Ab%20.html:4: info: m %1";
        // The address is normalised but the message is not: %31%32 stands for plain digits and
        // comes out as "12", while "%1", "%99" and "%L1" in the message survive. Chained
        // QString::arg calls would have replaced some of them.
        QTest::newRow("placeholders in the message")
            << "http://h/" << error << "50%1 %2%3 %99 %L1 %" << 5 << "http://h/%31%32.js"
            << "page http://h/12.js:5: error: 50%1 %2%3 %99 %L1 %";
    }
    void consoleLine()
    {
        QFETCH(QString, page);
        QFETCH(int, level);
        QFETCH(QString, message);
        QFETCH(int, line);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QCOMPARE(KPageConsole::formatLine(QUrl(page),
                                          QWebEnginePage::JavaScriptConsoleMessageLevel(level),
                                          message, line, source),
                 expected);
    }

    void longMessageIsCut()
    {
        const QString line =
            KPageConsole::formatLine(QUrl("http://h/"), QWebEnginePage::InfoMessageLevel,
                                     QString(KPageConsole::kMaxMessage + 10, u'x'), 1, QString());
        // The suffix names the full length, kMaxMessage + 10, not the length that was kept.
        QVERIFY(
            line.endsWith(QStringLiteral("… (%1 characters)").arg(KPageConsole::kMaxMessage + 10)));
        QVERIFY(line.size() < KPageConsole::kMaxMessage + 100);
    }

    // An address and a message made of %1 to %99: the line holds them as they are, and
    // its length stays within the bounds (escapes and control characters included).
    void placeholdersDoNotMultiply_data()
    {
        QTest::addColumn<QString>("message");
        QString placeholders;
        // The size is checked only between rounds. A round adds 9 * 2 + 90 * 3 = 288 characters,
        // so the text reaches kMaxMessage and may pass it by up to 287.
        while (placeholders.size() < KPageConsole::kMaxMessage)
            for (int i = 1; i < 100; ++i)
                placeholders += u'%' + QString::number(i);
        QTest::newRow("long") << placeholders;
        QTest::newRow("short") << QStringLiteral("%1%2%3");
        // Each of these characters is shown as a four-character escape, so a cut that counted only
        // raw characters would let the line grow to several times the limit.
        QTest::newRow("control characters") << QString(KPageConsole::kMaxMessage, QChar(1));
    }
    void placeholdersDoNotMultiply()
    {
        QFETCH(QString, message);
        QString path;
        // Only the "%1" is replaced and the first percent sign stays: 1 gives "%01", 31 gives
        // "%31". The 99 escapes make 297 characters.
        for (int i = 1; i < 100; ++i)
            path += QStringLiteral("%%1").arg(i, 2, 10, QLatin1Char('0'));
        // Appends the same first 297 characters five times, for 6 * 297 = 1782 in all. As 297 is a
        // multiple of 3, no escape is split at a seam.
        for (int n = 0; n < 5; ++n)
            path += path.left(297);
        const QUrl page(QStringLiteral("http://h/") + path);
        QVERIFY(page.isValid());
        const QString line = KPageConsole::formatLine(page, QWebEnginePage::ErrorMessageLevel,
                                                      message, 9, QString());
        QVERIFY2(line.size() < KPageConsole::kMaxMessage + KPageConsole::kMaxAddress + 100,
                 qPrintable(QString::number(line.size())));
        const QString where = page.toString(QUrl::FullyEncoded);
        QVERIFY(line.startsWith(QStringLiteral("page ") + where.left(KPageConsole::kMaxAddress)));
        // The row of control characters is exempt, because its message appears as escapes and not
        // as itself.
        QVERIFY(line.contains(QStringLiteral(":9: error: ") + message.left(200)) ||
                message.at(0) == QChar(1));
    }

    // A page function the host calls back throws: the error is reported as the page's own
    // uncaught error, at the page's line, not somewhere in the bridge.
    void errorInACallbackIsThePages_data()
    {
        QTest::addColumn<bool>("duringCall");
        QTest::addColumn<QString>("text");
        QTest::newRow("answered later") << false << "answer";
        // The text must equal the literal that KeepObject::invoke sends.
        QTest::newRow("answered during the call") << true << "during the call";
    }
    void errorInACallbackIsThePages()
    {
        QFETCH(bool, duringCall);
        QFETCH(QString, text);
        // The flag and the spy must be in place before open(): the page calls Keep while it loads,
        // and in the second row it throws right then.
        g_answerDuringCall = duringCall;
        QSignalSpy lines(KPageConsole::instance(), &KPageConsole::lineLogged);
        // The throw stands on the third line of this file, which is the ":3:" expected below.
        // Adding a line above it changes that number.
        const QString path =
            writeFile("throws.html", "<!doctype html><html><body><script>\n"
                                     "TestApi.Keep(function (t) {\n"
                                     "  throw new Error('thrown by the page: ' + t);\n"
                                     "});\n"
                                     "</script></body></html>\n");
        QScopedPointer<TestWidget> w(open(path));
        QCOMPARE(int(g_kept.size()), 1);
        // S_OK even though the page function throws: the error shows up in the console, not in the
        // result of the call.
        if (!duringCall)
            QCOMPARE(answer(g_kept.front(), u"answer"), S_OK);
        QStringList seen;
        QVERIFY2(waitForLine(lines, "thrown by the page: " + text, &seen),
                 qPrintable(seen.join('\n')));
        // value(0) gives an empty string if nothing matches, so the comparison fails instead of
        // reading past the end.
        QCOMPARE(seen.filter("thrown by the page").value(0),
                 QStringLiteral("page %1:3: error: Uncaught Error: thrown by the page: %2")
                     .arg(shownAt(path).toString(), text));
    }

    void inspectEntry_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("with --devtools") << true;
        QTest::newRow("without") << false;
    }
    void inspectEntry()
    {
        QFETCH(bool, enabled);
        // Set before the page is opened, since the inspector is looked up as soon as the page has
        // loaded.
        KPageDeveloperTools::setInspectEnabled(enabled);
        QScopedPointer<TestWidget> w(open(writeFile(
            "inspect.html", "<!doctype html><html><body><p id=p>Inspect me</p></body></html>")));
        // The click has to go to the focus proxy, the child widget that takes the view's input, so
        // wait until there is one.
        QTRY_VERIFY_WITH_TIMEOUT(w->browserView()->focusProxy(), 10000);
        QCOMPARE(w->browserView()->findChild<KPageInspector*>() != nullptr, enabled);
        // A person's right click on the page.
        QWidget* surface = w->browserView()->focusProxy();
        QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(40, 20));
        QMenu* menu = waitForPopupMenu();
        QVERIFY(menu);
        const QStringList texts = actionTexts(menu);
        QCOMPARE(texts.contains(QStringLiteral("Inspect")), enabled);
        // Without the option the menu still opens; only the entry is absent, and no DevTools page
        // is attached.
        if (!enabled) {
            menu->close();
            QVERIFY(!w->page()->devToolsPage());
            return;
        }
        QAction* inspect = menu->findChild<QAction*>(QStringLiteral("inspect"));
        QVERIFY(inspect);
        // Nothing may wait between close() and trigger(): running the event loop there could carry
        // out a queued deletion of the menu, and of the action with it.
        menu->close();
        inspect->trigger();
        auto* inspector = w->browserView()->findChild<KPageInspector*>();
        // A QPointer, because the last check needs it to turn null when the window is deleted.
        QPointer<QWebEngineView> devTools = inspector->devToolsView();
        QVERIFY(devTools);
        QVERIFY(devTools->isWindow() && devTools->isVisible());
        QCOMPARE(w->page()->devToolsPage(), devTools->page());
        QTRY_VERIFY_WITH_TIMEOUT(devTools->url().scheme() == QLatin1String("devtools"), 15000);
        // Asked again: the same window.
        inspector->inspect();
        QCOMPARE(inspector->devToolsView(), devTools.data());
        // It goes with the page.
        w.reset();
        // Checked with no wait, so the window has to be deleted while the widget is being
        // destroyed, not later from the event loop.
        QVERIFY(!devTools);
    }

    void watchReloadsInPlace()
    {
        KPageDeveloperTools::setWatchEnabled(true);
        // writeFile creates no folders. A folder of its own also keeps the other tests' files out
        // of the watched one.
        QDir(m_dir.path()).mkpath("site");
        // Each load runs app.js first and then calls Keep once, so g_kept grows by one for every
        // document.
        const QByteArray page = "<!doctype html><html><body><script src=app.js></script><script>\n"
                                "window.got = [];\n"
                                "TestApi.Keep(function (t) { got.push(t); });\n"
                                "</script></body></html>\n";
        const QString path = writeFile("site/index.html", page);
        writeFile("site/app.js", "window.version = 1;\n");
        QScopedPointer<TestWidget> w(open(path));
        auto* watcher = w->page()->findChild<KPageReloadWatcher*>();
        QVERIFY(watcher);
        QCOMPARE(watcher->folder(), QFileInfo(path).absolutePath());
        // Made after the first load, so it counts reloads only.
        QSignalSpy documents(w.data(), &KxJsapiBrowserWidget::jsContextReady);
        QCOMPARE(int(g_kept.size()), 1);
        IKJsCallback* oldDocument = g_kept.front();

        // A burst of saves within the settle time: one reload.
        for (int i = 2; i <= 5; ++i) {
            // Writes versions 2 to 5, with pauses that have to stay shorter than the settle time
            // for the burst to count as one change.
            writeFile("site/app.js",
                      QByteArray("window.version = ") + QByteArray::number(i) + ";\n");
            QTest::qWait(40);
        }
        QTRY_COMPARE_WITH_TIMEOUT(documents.count(), 1, 10000);
        // Version 5 shows that the reload came after the last save and did not pick up an earlier
        // one. The wait that follows outlasts another settle time, so a second reload would be
        // seen.
        QVERIFY(waitForScript(w->page(), "window.version === 5"));
        settle(KPageReloadWatcher::kSettleMs + 300);
        QCOMPARE(documents.count(), 1);
        QCOMPARE(documents.at(0).at(1).toBool(), true); // the object offered again
        QCOMPARE(int(g_kept.size()), 2);

        // The old document's callback is not answered into the new one, whose first
        // callback has the same number.
        QCOMPARE(answer(oldDocument, u"for the old page"), S_FALSE);
        QCOMPARE(answer(g_kept.back(), u"for the new page"), S_OK);
        QVERIFY(waitForScript(w->page(), "got.length === 1"));
        settle();
        // Reads the whole array after a pause, so a late answer meant for the old page would show
        // up in the joined text.
        QCOMPARE(runScript(w->page(), "got.join()").toString(), QStringLiteral("for the new page"));

        // An editor's save: a new file renamed over the old, twice (the watch is renewed).
        for (int round = 6; round <= 7; ++round) {
            const int before = documents.count();
            writeFile("site/app.js.tmp",
                      QByteArray("window.version = ") + QByteArray::number(round) + ";\n");
            // ::rename replaces an existing target, which QFile::rename refuses to do. The path
            // then names a different file, so a watch bound to the old one would miss round 7.
            QVERIFY(::rename(qPrintable(m_dir.filePath("site/app.js.tmp")),
                             qPrintable(m_dir.filePath("site/app.js"))) == 0);
            QTRY_COMPARE_WITH_TIMEOUT(documents.count(), before + 1, 10000);
            QVERIFY(waitForScript(w->page(), QStringLiteral("window.version === %1").arg(round)));
            settle(KPageReloadWatcher::kSettleMs + 300);
            // Writing the .tmp file and renaming it must together cause one reload, not two.
            QCOMPARE(documents.count(), before + 1);
        }

        // A new file in the folder reloads; an editor's swap or backup file does not.
        const int before = documents.count();
        writeFile("site/.index.html.swp", "swap");
        writeFile("site/index.html~", "backup");
        settle(KPageReloadWatcher::kSettleMs + 400);
        QCOMPARE(documents.count(), before);
        // The page does not refer to style.css; being in the folder is enough. This also shows
        // that the watcher still worked while it ignored the two files before.
        writeFile("site/style.css", "body {}");
        QTRY_COMPARE_WITH_TIMEOUT(documents.count(), before + 1, 10000);
    }

    void watchIsOffWithoutTheOption()
    {
        const QString path = writeFile("still.html", "<!doctype html><html><body></body></html>");
        QScopedPointer<TestWidget> w(open(path));
        QVERIFY(!w->page()->findChild<KPageReloadWatcher*>());
        QSignalSpy documents(w.data(), &KxJsapiBrowserWidget::jsContextReady);
        // Changes the very file that the page was loaded from, then waits as long as the check for
        // ignored files above.
        writeFile("still.html", "<!doctype html><html><body>changed</body></html>");
        settle(KPageReloadWatcher::kSettleMs + 400);
        QCOMPARE(documents.count(), 0);
    }
};

TMPLHOST_BROWSER_TEST_MAIN(TestPageDevTools, QApplication)
#include "tst_pagedevtools.moc"
