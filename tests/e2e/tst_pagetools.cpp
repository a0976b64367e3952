// sheetapp's tools for page authors, run as a page author runs them: --console lines of
// a page (its start-up error included), the script step expect-console, and DevTools:
// the protocol on 127.0.0.1:PORT only with --devtools=PORT, reached by a real client.

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

namespace
{

// TMPLHOST_BINARY_DIR has to be a string literal supplied by the build, since it is joined to the
// text after it at compile time.
const QString kBin = QStringLiteral(TMPLHOST_BINARY_DIR "/bin/sheetapp");
const QString kPlugins = QStringLiteral(TMPLHOST_BINARY_DIR "/plugins");

// A page as an author writes one: its own script file fails at start-up.
const QByteArray kPage = "<!doctype html><html><body>\n"
                         "<script>console.log('first', typeof OpenPlatform);</script>\n"
                         "<script src=\"app.js\"></script>\n"
                         "<script>console.log('second\\nof two lines');\n"
                         "setTimeout(function () { console.warn('late'); }, 1500);</script>\n"
                         "</body></html>\n";
const QByteArray kAppJs = "// the page's own code\n"
                          "missingFunction();\n";

// The address sheetapp shows a local file at: its folder's origin, 32 hex digits of the
// folder's SHA-256.
QString servedUrl(const QString& path)
{
    const QFileInfo file(path);
    // canonicalFilePath resolves symbolic links, so a temporary folder reached through a link is
    // hashed under its real path. It gives an empty string for a folder that does not exist, so
    // the folder has to be made before an address is asked for.
    const QByteArray folder = QFileInfo(file.absolutePath()).canonicalFilePath().toUtf8();
    return QStringLiteral("sheetapp-local://%1/%2")
        .arg(QString::fromLatin1(
                 QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(32)),
             file.fileName());
}

// Port 0 lets the system pick an unused port. The listener closes when s goes out of scope, which
// leaves the number free for sheetapp to bind.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// One sheetapp run in a folder and configuration of its own.
class Run
{
public:
    // Declared before process and so destroyed after it: the folder goes away only once the
    // destructor body has ended the program that works in it.
    QTemporaryDir dir;
    QProcess process;
    // All of stderr since the start, never cleared. It grows only while events are processed, so a
    // test has to wait through waitForErr, finish or another event loop before it reads new text
    // here.
    QByteArray err;

    // Writes the default page and its script, which a test may overwrite before it starts the
    // program. The configuration folder is made here because writeFile creates no folders.
    Run()
    {
        writeFile(QStringLiteral("page.html"), kPage);
        writeFile(QStringLiteral("app.js"), kAppJs);
        QDir().mkpath(path(QStringLiteral("config/sheetapp")));
        env = QProcessEnvironment::systemEnvironment();
        // Settings are looked up under XDG_CONFIG_HOME, so pointing it into the run's folder keeps
        // the user's own sheetapp.ini and plugins.ini out of the result and lets a test put its
        // own there.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        // Both variables would be inherited from the surrounding test run: the first selects Qt's
        // platform plug-in, the second can add or hide log lines on the stderr that the tests
        // read.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += process.readAllStandardError(); });
    }
    // A failed QVERIFY or QCOMPARE returns from the test at once and may leave sheetapp running.
    // It is killed and waited for here, so that nothing still uses the folder when dir removes it.
    ~Run()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString pageUrl() const { return servedUrl(path(QStringLiteral("page.html"))); }
    // Replaces the whole file. The file is closed on return, so a program started afterwards reads
    // the complete data. The parent folder must exist already.
    void writeFile(const QString& name, const QByteArray& data)
    {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(data);
    }

    // Always loads the run's page.html; a test that opens another address starts process itself. A
    // script is stored as steps.txt, the name that failure messages quote, and an empty script
    // adds no --script option.
    void start(QStringList args, const QByteArray& script = {})
    {
        if (!script.isEmpty()) {
            writeFile(QStringLiteral("steps.txt"), script);
            args << QStringLiteral("--script") << path(QStringLiteral("steps.txt"));
        }
        // The environment is handed over here, so changes to env have an effect only before this
        // call.
        process.setProcessEnvironment(env);
        process.start(kBin, QStringList{QStringLiteral("--plugins"), kPlugins,
                                        QStringLiteral("--load-js"), path("page.html")} +
                                args);
    }
    // Runs to the end; the exit code, or -1 when it did not end by itself.
    int finish(int timeoutMs = 60000)
    {
        // Polls with qWait rather than blocking, because the event loop must keep running: it
        // collects stderr, and it also lets a LocalHttp in the same thread answer the pages being
        // loaded.
        QElapsedTimer t;
        t.start();
        while (process.state() != QProcess::NotRunning && t.elapsed() < timeoutMs)
            QTest::qWait(20);
        if (process.state() != QProcess::NotRunning)
            return -1;
        // Takes what arrived after the last readyRead signal, so that err is complete before a
        // test looks at it.
        err += process.readAllStandardError();
        // A crash also gives -1, so it cannot pass for one of the exit codes 0, 1 or 2 that the
        // tests expect.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // Searches everything printed so far, so text that came before the call counts at once. It
    // stops early when the process ends, which spares a failed start the full timeout, and the
    // last search covers output that came in during the final wait.
    bool waitForErr(const QByteArray& text, int timeoutMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!err.contains(text) && process.state() != QProcess::NotRunning &&
               t.elapsed() < timeoutMs)
            QTest::qWait(20);
        return err.contains(text);
    }

    // Public so that a test can add variables between construction and start().
    QProcessEnvironment env;
};

// Fetches an address and blocks for up to 10 seconds while events run. A refused connection gives
// an empty body, which the caller parses to an empty target list and takes as a reason to try
// again.
QByteArray getLocal(const QUrl& url)
{
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(url));
    QSignalSpy done(reply, &QNetworkReply::finished);
    // A signal that was emitted before the spy existed would never be seen, so the wait is entered
    // only while the reply is still open.
    if (!reply->isFinished())
        done.wait(10000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// True when something accepts a connection on the loopback port within a second. A closed port
// normally refuses straight away, so the negative answer is quick.
bool portOpen(int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(1000);
}

// A web server on loopback for the test's pages: each path a status and a body.
class LocalHttp : public QTcpServer
{
public:
    // Keyed by the path exactly as the request line gives it, with its leading slash and any
    // query. A path that is not in the table is answered with 404.
    QHash<QByteArray, QPair<int, QByteArray>> pages;

    // Listens on a port the system picks. Requests are served by lambdas in the test's own thread,
    // so pages load only while the test runs an event loop, as it does in Run::finish.
    LocalHttp()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes every connection that is pending, so none is left over when several arrive
            // before the slot runs.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    // From "GET /page.html HTTP/1.1" the split makes item 1 "/page.html". value()
                    // gives an empty path when there is no such item, and that leads to the 404
                    // answer.
                    const QByteArray path = request.split(' ').value(1);
                    const auto page = pages.value(path, {404, "not here"});
                    // The reason phrase carries no meaning for the client, hence the plain X. The
                    // length and "Connection: close" mark the end of the answer, as each
                    // connection serves one request.
                    socket->write("HTTP/1.1 " + QByteArray::number(page.first) +
                                  " X\r\nContent-Type: " +
                                  (path.endsWith(".js") ? "text/javascript" : "text/html") +
                                  "\r\nContent-Length: " + QByteArray::number(page.second.size()) +
                                  "\r\nConnection: close\r\n\r\n" + page.second);
                    // Closes only after the queued answer has been written; the disconnected
                    // signal then deletes the socket.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Has no trailing slash, which is the form an origin takes in trusted_origins and in
    // sheetapp's messages.
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

// The lines of err that contain text, for a failure's message.
QString linesWith(const QByteArray& err, const QString& text)
{
    // Stays empty when no line matches, so a caller's check for a prefix or a level in the result
    // fails as it should. With several matches, startsWith on the result judges only the first
    // line.
    QStringList out;
    for (const QString& line : QString::fromUtf8(err).split(u'\n'))
        if (line.contains(text))
            out << line;
    return out.join(u'\n');
}

} // namespace

// Each test starts sheetapp as a separate process and judges it by its exit code and output, in
// some tests also by its ports. The codes expected are 0 after a script's quit, 1 when a step
// fails, and 2 when an option or a script line is rejected. A function ending in _data fills the
// table that Qt Test feeds, row by row, to the test of the same name.
class TestPageTools : public QObject
{
    Q_OBJECT

private slots:
    // The script waits for the line that the page logs last, 1500 ms after its scripts ran, so all
    // four lines have been printed before quit.
    void consoleLinesOfThePage()
    {
        Run run;
        run.start({QStringLiteral("--console")}, "expect-console late 20000\n"
                                                 "quit\n");
        QCOMPARE(run.finish(), 0);
        const QString err = QString::fromUtf8(run.err);
        const QString page = run.pageUrl();
        const QString js = servedUrl(run.path("app.js"));
        // From the page's first script on, its start-up error included; one line each.
        const QStringList expected{
            QStringLiteral("sheetapp: page %1:2: info: first object").arg(page),
            QStringLiteral("sheetapp: page %1:2: error: Uncaught ReferenceError: missingFunction "
                           "is not defined")
                .arg(js),
            QStringLiteral("sheetapp: page %1:4: info: second\\nof two lines").arg(page),
            QStringLiteral("sheetapp: page %1:5: warning: late").arg(page),
        };
        // Starting at -1 lets a match at position 0 pass, while a line that is missing gives -1
        // and fails, as -1 > -1 is false. Each later line must be found further on, so the loop
        // checks the order too.
        int at = -1;
        for (const QString& line : expected) {
            const int found = err.indexOf(line + QLatin1Char('\n'));
            QVERIFY2(found > at, qPrintable(line + QStringLiteral("\n---\n") + err));
            at = found;
        }
    }

    void expectConsole_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("console");
        QTest::addColumn<int>("exitCode");
        // Text that stderr must contain; an empty value means that no failure message is looked
        // for.
        QTest::addColumn<QString>("failure");
        // A line already printed before the script started (the start-up error) counts.
        QTest::newRow("start-up error") << QByteArray("expect-console \"Uncaught ReferenceError: "
                                                      "missingFunction\" 15000\nquit\n")
                                        << false << 0 << QString();
        QTest::newRow("with --console")
            << QByteArray("expect-console \"Uncaught ReferenceError\" 15000\nquit\n") << true << 0
            << QString();
        // The timer fires 1500 ms after the script runs, so this step normally has to wait for its
        // line instead of finding it already there.
        QTest::newRow("a line that comes later")
            << QByteArray("expect-console \"warning: late\" 15000\nquit\n") << false << 0
            << QString();
        QTest::newRow("level and place are part of the line")
            << QByteArray("expect-console \"page.html:2: info: first\" 15000\nquit\n") << false << 0
            << QString();
        // Each step looks after the line the previous one matched.
        QTest::newRow("in order")
            << QByteArray("expect-console second 15000\nexpect-console first 500\nquit\n") << false
            << 1
            << QStringLiteral("steps.txt:2: expect-console: no console line contained \"first\" "
                              "within 500 ms");
        QTest::newRow("never printed")
            << QByteArray("wait 10\nexpect-console \"no such line\" 300\nquit\n") << true << 1
            << QStringLiteral("steps.txt:2: expect-console: no console line contained \"no such "
                              "line\" within 300 ms");
        // The scripts of this row and the next have no quit, so sheetapp must end by itself with
        // code 2 when it rejects them.
        QTest::newRow("bad time") << QByteArray("expect-console late soon\n") << false << 2
                                  << QStringLiteral("expect-console needs milliseconds");
        QTest::newRow("one argument") << QByteArray("expect-console late\n") << false << 2
                                      << QStringLiteral("\"expect-console\" takes 2 argument(s)");
    }
    void expectConsole()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, console);
        QFETCH(int, exitCode);
        QFETCH(QString, failure);
        Run run;
        run.start(console ? QStringList{QStringLiteral("--console")} : QStringList{}, script);
        QCOMPARE(run.finish(), exitCode);
        const QString err = QString::fromUtf8(run.err);
        QVERIFY2(failure.isEmpty() ||
                     (err.contains(QStringLiteral("sheetapp: ")) && err.contains(failure)),
                 qPrintable(err));
        // The lines go to stderr only with --console.
        QCOMPARE(err.contains(QStringLiteral("sheetapp: page ")), console && exitCode != 2);
    }

    // The script ends well only when the page logs a text that nothing but the protocol client
    // sends. Until then it keeps sheetapp running, with 30 seconds for the client to find the
    // page, connect and evaluate.
    void devtoolsProtocolOnLoopback()
    {
        Run run;
        const int port = freePort();
        run.start({QStringLiteral("--devtools=%1").arg(port), QStringLiteral("--console")},
                  "expect-console \"sent by the protocol client\" 30000\nquit\n");
        // Attached once the page has run its scripts (the target is listed from the start
        // of its navigation, before the page's document exists).
        QVERIFY2(run.waitForErr("info: first object"), run.err.constData());
        QVERIFY(
            run.err.contains(QStringLiteral("sheetapp: DevTools protocol on http://127.0.0.1:%1")
                                 .arg(port)
                                 .toUtf8()));

        // The page's target, as a DevTools client finds it.
        QString socketUrl;
        // Asks for the target list until it holds the page's exact address. An empty or unreadable
        // answer counts as no targets, and the next try follows after 200 ms, for up to 20
        // seconds.
        QElapsedTimer t;
        t.start();
        while (socketUrl.isEmpty() && t.elapsed() < 20000) {
            const QJsonArray targets =
                QJsonDocument::fromJson(
                    getLocal(QUrl(QStringLiteral("http://127.0.0.1:%1/json").arg(port))))
                    .array();
            for (const QJsonValue& target : targets)
                if (target[QLatin1String("url")].toString() == run.pageUrl())
                    socketUrl = target[QLatin1String("webSocketDebuggerUrl")].toString();
            if (socketUrl.isEmpty())
                QTest::qWait(200);
        }
        QVERIFY2(!socketUrl.isEmpty(), run.err.constData());

        QWebSocket socket;
        QSignalSpy connected(&socket, &QWebSocket::connected);
        // Connected before the socket opens, so that no message is missed. It keeps every message
        // received, which evaluate relies on.
        QSignalSpy received(&socket, &QWebSocket::textMessageReceived);
        socket.open(QUrl(socketUrl));
        QVERIFY(connected.wait(10000));
        // Sends one Runtime.evaluate request and returns the value from the answer with the same
        // id. All stored messages are scanned each time, so every call needs a new id, or an old
        // answer would match. The id must not be 0 either, because toInt() gives 0 for a message
        // that has none.
        const auto evaluate = [&](int id, const QString& expression) {
            socket.sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{"id", id},
                                          {"method", "Runtime.evaluate"},
                                          {"params", QJsonObject{{"expression", expression},
                                                                 {"returnByValue", true}}}})
                    .toJson(QJsonDocument::Compact)));
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 10000) {
                for (const QList<QVariant>& message : received) {
                    const QJsonObject answer =
                        QJsonDocument::fromJson(message.at(0).toString().toUtf8()).object();
                    if (answer[QLatin1String("id")].toInt() == id)
                        return answer[QLatin1String("result")][QLatin1String("result")]
                                     [QLatin1String("value")]
                                         .toVariant();
                }
                received.wait(200);
            }
            // After 10 seconds without an answer the result is an invalid QVariant; its toString()
            // is empty, so a comparison with real text fails.
            return QVariant();
        };
        QCOMPARE(evaluate(1, QStringLiteral("typeof OpenPlatform")).toString(),
                 QStringLiteral("object"));
        // The value is not checked here. That the script then ends with code 0 shows that the log
        // call reached the page.
        evaluate(2, QStringLiteral("console.log('sent by the protocol client'); 1"));
        QCOMPARE(run.finish(), 0);
    }

    void noPortWithoutAPortOnTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        // The text of sheetapp.ini for this run; when it is empty no such file is written.
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("no option") << QStringList{} << QByteArray();
        QTest::newRow("--devtools") << QStringList{QStringLiteral("--devtools")} << QByteArray();
        QTest::newRow("sheetapp.ini devtools")
            << QStringList{} << QByteArray("[developer]\ndevtools=true\n");
    }
    void noPortWithoutAPortOnTheCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, ini);
        Run run;
        if (!ini.isEmpty())
            run.writeFile(QStringLiteral("config/sheetapp/sheetapp.ini"), ini);
        // The two variables are separate ways to make Qt WebEngine open a debugging port. Each
        // gets a port of its own, so a failure shows which of them had an effect.
        const int port = freePort();
        // Not even a port left in the environment opens one.
        run.env.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                       QStringLiteral("127.0.0.1:%1").arg(port));
        const int flagPort = freePort();
        run.env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       QStringLiteral("--remote-debugging-port=%1 --disable-gpu").arg(flagPort));
        // The 500 ms after the last page line keep sheetapp alive while the ports are probed. A
        // closed port would prove nothing once the process had ended.
        run.start(args + QStringList{QStringLiteral("--console")},
                  "expect-console late 20000\nwait 500\nquit\n");
        QVERIFY2(run.waitForErr("warning: late"), run.err.constData());
        QVERIFY(!portOpen(port));
        QVERIFY(!portOpen(flagPort));
        QCOMPARE(run.finish(), 0);
        QVERIFY2(!run.err.contains("DevTools protocol") && !run.err.contains("Remote debugging"),
                 run.err.constData());
    }

    // A task pane from a local file reloads in place when its script is saved the way
    // editors save (a new file renamed over the old), and gets its object again.
    void watchReloadsATaskPane()
    {
        Run run;
        // The pane has a folder apart from page.html, so saving its script changes nothing in the
        // launcher's folder. The last check of this test depends on that.
        QDir(run.dir.path()).mkpath(QStringLiteral("pane"));
        run.writeFile(QStringLiteral("page.html"),
                      "<!doctype html><html><body><script>console.log('launcher');"
                      "OpenPlatform.CreateTaskPane(new URL('pane/pane.html', location.href).href);"
                      "</script></body></html>");
        run.writeFile(QStringLiteral("pane/pane.html"),
                      "<!doctype html><html><body><script src=pane.js></script></body></html>");
        // Each version logs its number and the type of OpenPlatform. A line such as "pane version
        // 2 object" therefore shows both that the new script ran and that the object was there
        // again.
        const auto paneScript = [](int version) {
            return QByteArray("console.log('pane version ") + QByteArray::number(version) +
                   " ' + typeof OpenPlatform);\n";
        };
        run.writeFile(QStringLiteral("pane/pane.js"), paneScript(1));
        // A workbook is opened as well, because CreateTaskPane is dropped when none is open, as
        // droppedCallsAreSaid shows.
        run.start({QStringLiteral("--watch"), QStringLiteral("--console"),
                   QStringLiteral(TMPLHOST_BINARY_DIR "/samples/template-budget.xlsx")},
                  "expect-console \"pane version 1 object\" 20000\n"
                  "expect-console \"pane version 2 object\" 20000\n"
                  "expect-console \"pane version 3 object\" 20000\n"
                  "quit\n");
        // Version 2 is saved only after version 1 has reported, and version 3 only after version
        // 2. Saving sooner could replace a script before it was ever loaded. The second round also
        // shows that watching goes on after a file was replaced.
        for (int version = 2; version <= 3; ++version) {
            QVERIFY2(run.waitForErr("pane version " + QByteArray::number(version - 1) + " object"),
                     run.err.constData());
            run.writeFile(QStringLiteral("pane/pane.js.new"), paneScript(version));
            // The C function rename replaces an existing file in one step, whereas QFile::rename
            // refuses when the target exists.
            QVERIFY(::rename(qPrintable(run.path(QStringLiteral("pane/pane.js.new"))),
                             qPrintable(run.path(QStringLiteral("pane/pane.js")))) == 0);
        }
        QCOMPARE(run.finish(), 0);
        // The launcher's folder did not change: it was loaded once, so one pane.
        QCOMPARE(run.err.count("info: launcher"), 1);
    }

    // Steps that check more than a line coming: an error failing the script at once, a
    // line that must not come, and what an expression gives in the page.
    void checkingSteps_data()
    {
        QTest::addColumn<bool>("throws"); // the page's own script fails after 800 ms
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("failure");
        // Three timers add list items at 200, 400 and 600 ms, so the length and n reach 3 only
        // after a while and the step has to keep asking. Objects are compared as compact JSON
        // text, hence the quotes escaped once for C++ and once more for the script.
        QTest::newRow("eval passes")
            << false
            << QByteArray("fail-on-console-error\n"
                          "expect-eval document.title Counter\n"
                          "expect-eval \"document.querySelectorAll('li').length\" 3 10000\n"
                          "expect-eval \"({a: n, b: [1, 'x'], c: null})\" "
                          "\"{\\\"a\\\":3,\\\"b\\\":[1,\\\"x\\\"],\\\"c\\\":null}\"\n"
                          "expect-eval \"n > 2\" true\n"
                          "expect-no-console Uncaught 1000\n"
                          "quit\n")
            << 0 << QString();
        // 1500 ms leave time for all three items, so the last value reported is 3 and not an
        // earlier count.
        QTest::newRow("eval differs")
            << false
            << QByteArray("expect-eval \"document.querySelectorAll('li').length\" 4 1500\n") << 1
            << "steps.txt:1: expect-eval: \"document.querySelectorAll('li').length\" gave \"3\", "
               "not \"4\", within 1500 ms";
        QTest::newRow("eval throws")
            << false << QByteArray("expect-eval noSuchThing.x 1 300\n") << 1
            << "expect-eval: \"noSuchThing.x\" gave an error "
               "(ReferenceError: noSuchThing is not defined), not \"1\"";
        // Not after the minute the script would wait.
        QTest::newRow("an error fails at once")
            << true << QByteArray("fail-on-console-error\nwait 60000\nquit\n") << 1
            << "steps.txt:1: fail-on-console-error: a page logged an error: page %1/page.html:8: "
               "error: Uncaught ReferenceError: missingFunction is not defined";
        // The page fails at 800 ms and the step starts at 2500 ms, so the error is already in the
        // log when the step first looks.
        QTest::newRow("an error logged before")
            << true << QByteArray("wait 2500\nfail-on-console-error\nquit\n") << 1
            << "steps.txt:2: fail-on-console-error: a page logged an error: page %1/page.html:8";
        QTest::newRow("a line that must not come")
            << true << QByteArray("expect-no-console missingFunction 60000\nquit\n") << 1
            << "steps.txt:1: expect-no-console: a console line contained \"missingFunction\": page";
        QTest::newRow("no expression") << false << QByteArray("expect-eval \"\" 1\n") << 2
                                       << "expect-eval needs an expression";
        QTest::newRow("bad time") << false << QByteArray("expect-no-console x soon\n") << 2
                                  << "expect-no-console needs milliseconds";
        QTest::newRow("eval's bad time") << false << QByteArray("expect-eval 1 1 soon\n") << 2
                                         << "expect-eval needs milliseconds";
    }
    void checkingSteps()
    {
        QFETCH(bool, throws);
        QFETCH(QByteArray, script);
        QFETCH(int, exitCode);
        QFETCH(QString, failure);
        Run run;
        run.writeFile(QStringLiteral("page.html"),
                      "<!doctype html><html><head><title>Counter</title></head><body>\n"
                      "<ul id=\"list\"></ul>\n<script>\nvar n = 0;\n"
                      "function add() { var li = document.createElement('li');"
                      " li.textContent = 'item ' + (++n); list.appendChild(li); }\n"
                      "setTimeout(add, 200); setTimeout(add, 400); setTimeout(add, 600);\n\n" +
                          QByteArray(throws ? "" : "//") +
                          "setTimeout(function () { missingFunction(); }, 800);\n"
                          "</script></body></html>\n");
        run.start({QStringLiteral("--console")}, script);
        // The limit of 30 seconds is half of the 60000 ms in two of the scripts. If an error did
        // not end those at once, finish would return -1 and the row would fail.
        QCOMPARE(run.finish(30000), exitCode);
        const QString err = QString::fromUtf8(run.err);
        // Cuts off the last part of the address, "page.html", and leaves what stands for %1 in the
        // expected messages.
        const QString dir = run.pageUrl().section(u'/', 0, -2);
        QVERIFY2(failure.isEmpty() || err.contains(QString(failure).replace("%1", dir)),
                 qPrintable(err));
    }

    // A call "OpenPlatform" drops without an answer says which and why on the console.
    void droppedCallsAreSaid()
    {
        Run run;
        // Every call here is one that gets dropped, each for a reason of its own. The last log
        // line is reached only if none of them throws, so the script's wait for "calls made"
        // checks that too.
        run.writeFile(QStringLiteral("page.html"),
                      "<!doctype html><html><body><script>\n"
                      "OpenPlatform.LoginDataStore('code');\n"
                      "OpenPlatform.GetSystemInfo('not a function');\n"
                      "OpenPlatform.CreateTaskPane(null);\n"
                      "OpenPlatform.OpenWebUrl('ftp://example.invalid/');\n"
                      "OpenPlatform.OpenWebUrl('page.html');\n"
                      "OpenPlatform.CreateTaskPane('javascript:alert(1)');\n"
                      "OpenPlatform.CreateTaskPane(location.href);\n"
                      "console.log('calls made');\n"
                      "</script></body></html>\n");
        // No workbook is given on the command line. The final CreateTaskPane passes the check of
        // its address, because the page's own scheme is allowed, and is then dropped for the lack
        // of a workbook.
        run.start({QStringLiteral("--console")}, "expect-console \"calls made\" 20000\nquit\n");
        QCOMPARE(run.finish(), 0);
        const QString prefix = QStringLiteral("sheetapp: page userscript:kjsbridge:");
        for (const char* said :
             {"LoginDataStore: the call was dropped: it takes 2 argument(s), not 1",
              "GetSystemInfo: the call was dropped: argument 1 is not a function but a text",
              "CreateTaskPane: the call was dropped: argument 1 is not a text, number or "
              "boolean but null",
              "OpenWebUrl: the call was dropped: only http or https addresses open here, not ftp:",
              "OpenWebUrl: the call was dropped: \"page.html\" is a relative address",
              "CreateTaskPane: the call was dropped: only http, https, file, sheetapp-local or "
              "sheetapp-package addresses open here, not javascript:",
              "CreateTaskPane: the call was dropped: no workbook is open"}) {
            // The line is looked up by its reason, then checked for its source, the bridge's own
            // script, and for the warning level. The order of the messages is not checked.
            const QString line = linesWith(run.err, QString::fromUtf8(said));
            QVERIFY2(line.startsWith(prefix) && line.contains(QStringLiteral(": warning: ")),
                     qPrintable(QString::fromUtf8(said) + u'\n' + QString::fromUtf8(run.err)));
        }
    }

    // A document that is not offered the object says so once, and why; the document it
    // replaced let go of its callbacks without a word in the new one.
    void notOfferedIsSaid()
    {
        // Two servers on different ports are two origins, although the host is the same. The first
        // page subscribes to a callback and moves to the second server after 300 ms.
        LocalHttp first, second;
        first.pages.insert("/page.html",
                           {200, "<!doctype html><html><body><script>"
                                 "OpenPlatform.OnThemeChange(function () {});"
                                 "console.log('subscribed');"
                                 "setTimeout(function () { location.href = '" +
                                     second.origin().toUtf8() +
                                     "/other.html'; }, 300);</script></body></html>"});
        second.pages.insert("/other.html", {200, "<!doctype html><html><body><script>"
                                                 "console.log('other page', typeof OpenPlatform);"
                                                 "</script></body></html>"});
        Run run;
        // The wait after the second page's line gives a late or repeated message time to appear
        // before the count below.
        run.writeFile(QStringLiteral("steps.txt"),
                      "expect-console \"other page undefined\" 20000\nwait 300\nquit\n");
        run.process.setProcessEnvironment(run.env);
        // Started directly because Run::start would load the local page.html, while this test
        // needs a page with a web origin.
        run.process.start(
            kBin, {QStringLiteral("--plugins"), kPlugins, QStringLiteral("--console"),
                   QStringLiteral("--load-js"), first.origin() + QStringLiteral("/page.html"),
                   QStringLiteral("--script"), run.path(QStringLiteral("steps.txt"))});
        QCOMPARE(run.finish(), 0);
        QVERIFY2(run.err.contains("info: subscribed"), run.err.constData());
        const QString said = QStringLiteral("OpenPlatform is not offered to %1: it is not the "
                                            "origin of the page first opened here (%2), nor a "
                                            "service's, nor listed in trusted_origins")
                                 .arg(second.origin(), first.origin());
        QCOMPARE(QString::fromUtf8(run.err).count(said), 1);
        QVERIFY2(!run.err.contains("__kjsDispatch") && !run.err.contains("error:"),
                 run.err.constData());
    }

    // A resource that does not load is said with its address and why.
    void loadFailuresAreSaid_data()
    {
        QTest::addColumn<bool>("web");
        QTest::addColumn<QStringList>("said");
        // In the expected texts %1 is the address of the page's folder. %3 is the test server's
        // origin for the local page, but the page's folder for the web page. %4 is the origin of
        // the closed port.
        QTest::newRow("local page")
            << false
            << QStringList{"could not load script %1/missing.js: no such file",
                           // Above its folder there is nothing: the folder is its origin.
                           "could not load image %1/outside.png: no such file",
                           "could not load image %3/x.png: refused: a local page reaches no "
                           "network address"};
        QTest::newRow("web page")
            << true
            << QStringList{"could not load script %3/missing.js: the server answered with an "
                           "HTTP error",
                           "could not load image %4/x.png: no answer: the server cannot be "
                           "reached"};
    }
    void loadFailuresAreSaid()
    {
        QFETCH(bool, web);
        QFETCH(QStringList, said);
        LocalHttp server;
        QTcpServer closed; // a port that answers no request: listened on, then closed
        closed.listen(QHostAddress::LocalHost, 0);
        // The number is read before close(), since serverPort() gives 0 for a server that no
        // longer listens.
        const QString closedOrigin = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        Run run;
        QDir(run.dir.path()).mkpath(QStringLiteral("site"));
        // This file does exist one folder above the page. The local row still expects "no such
        // file", which shows that "../" does not lead out of the page's folder.
        run.writeFile(QStringLiteral("outside.png"), "not in the page's folder");
        const QByteArray page = "<!doctype html><html><body>"
                                "<script src=\"missing.js\"></script>"
                                "<img src=\"../outside.png\">"
                                "<img src=\"" +
                                (web ? closedOrigin : server.origin()).toUtf8() +
                                "/x.png\">"
                                "<script>setTimeout(function () { console.log('loaded'); }, "
                                "500);</script></body></html>";
        // The same page is put on the server and on disk, and the row decides which one is opened.
        // For the local page the image's server is up and listed as trusted, so the expected
        // refusal cannot stem from a failed connection.
        server.pages.insert("/site/page.html", {200, page});
        run.writeFile(QStringLiteral("site/page.html"), page);
        run.writeFile(QStringLiteral("steps.txt"), "expect-console loaded 20000\nquit\n");
        run.writeFile(QStringLiteral("config/sheetapp/plugins.ini"),
                      "[tmplhostopts]\ntrusted_origins=" + server.origin().toUtf8() + "\n");
        run.process.setProcessEnvironment(run.env);
        run.process.start(kBin,
                          {QStringLiteral("--plugins"), kPlugins, QStringLiteral("--console"),
                           QStringLiteral("--load-js"),
                           web ? server.origin() + QStringLiteral("/site/page.html")
                               : run.path(QStringLiteral("site/page.html")),
                           QStringLiteral("--script"), run.path(QStringLiteral("steps.txt"))});
        QCOMPARE(run.finish(), 0);
        const QString local =
            servedUrl(run.path(QStringLiteral("site/page.html"))).section(u'/', 0, -2);
        const QString parent = QUrl::fromLocalFile(run.dir.path()).toString();
        for (const QString& line : qAsConst(said)) {
            const QString site = web ? server.origin() + QStringLiteral("/site") : local;
            // The markers are replaced by name rather than with arg(), which fills the lowest
            // number present: in a text with only %3 or %4 it would put the first value there.
            const QString text = QString(line)
                                     .replace(QLatin1String("%1"), site)
                                     .replace(QLatin1String("%2"), parent)
                                     .replace(QLatin1String("%3"), web ? site : server.origin())
                                     .replace(QLatin1String("%4"), closedOrigin);
            QVERIFY2(linesWith(run.err, text).contains(QStringLiteral(": warning: ")),
                     qPrintable(text + u'\n' + QString::fromUtf8(run.err)));
        }
    }

    // 0 and 70000 lie just outside or beyond the usable ports 1 to 65535. The empty value is
    // rejected as well, while --devtools without an equals sign is accepted, as
    // noPortWithoutAPortOnTheCommandLine shows.
    void badDevtoolsPort_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::newRow("zero") << "--devtools=0";
        QTest::newRow("word") << "--devtools=abc";
        QTest::newRow("too big") << "--devtools=70000";
        QTest::newRow("empty") << "--devtools=";
    }
    void badDevtoolsPort()
    {
        QFETCH(QString, arg);
        QProcess p;
        p.start(kBin, {QStringLiteral("--no-plugins"), arg});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("--devtools=PORT needs a port"));
    }

    // The engine would go on without its server: a port taken is said at once.
    void devtoolsPortInUse()
    {
        // Stays in scope, and so keeps the port occupied, until the test is over.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        QProcess p;
        p.start(kBin, {QStringLiteral("--no-plugins"),
                       QStringLiteral("--devtools=%1").arg(taken.serverPort())});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains(QStringLiteral("sheetapp: cannot serve DevTools on 127.0.0.1:%1")
                                  .arg(taken.serverPort())
                                  .toUtf8()),
                 err.constData());
    }

    void helpShowsTheOptionalPort()
    {
        QProcess p;
        p.start(kBin, {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(30000));
        const QString help = QString::fromUtf8(p.readAllStandardOutput());
        // The brackets are matched literally, so the help has to show =PORT as an optional part,
        // with the description following it.
        QVERIFY2(help.contains(
                     QRegularExpression(QStringLiteral("\\n\\s+--devtools\\[=PORT\\]\\s+Give"))),
                 qPrintable(help));
        QVERIFY(help.contains(QStringLiteral("--console")));
        QVERIFY(help.contains(QStringLiteral("--watch")));
    }
};

// Makes a QCoreApplication, which gives the event loop that the processes, sockets and timers here
// need, without the test itself requiring a display. The moc file is included below because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPageTools)
#include "tst_pagetools.moc"
