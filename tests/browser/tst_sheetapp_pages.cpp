// sheetapp with the real plug-in: --load-js opens the sample launcher, which asks for
// the workbook's task pane; the pane's page follows a skin change made by a script step.
// --load-js takes web addresses and local paths alike, and the page comes up at a usable
// size though nobody places its widget.

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Reports its size and whether it has the object, now and whenever it is resized.
const QByteArray kSizePage =
    "<!doctype html><html><body><script>"
    "function report() { console.log('page size ' + innerWidth + 'x' + innerHeight + ' ' +"
    " typeof OpenPlatform); }"
    "addEventListener('resize', report); report();"
    "</script></body></html>";

// Serves kSizePage for every path, on loopback.
class PageServer : public QTcpServer
{
public:
    // Port 0 lets the system pick a free port, so parallel runs don't collide; the test reads the
    // number back with serverPort(). The constructor can't report a failed listen(), which is why
    // the test checks isListening().
    PageServer()
    {
        listen(QHostAddress::LocalHost, 0);
        // One newConnection signal may stand for several waiting connections, so the loop takes
        // them until nextPendingConnection() returns null.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    // Content-Length is the byte count of kSizePage, so the browser knows where
                    // the body ends.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: "
                             "close\r\nContent-Length: " +
                             QByteArray::number(kSizePage.size()) + "\r\n\r\n" + kSizePage);
                    // The socket closes only after the bytes still queued by write() have gone
                    // out, so the page isn't cut short.
                    s->disconnectFromHost();
                });
                // Without this, closed sockets would stay as children of the server until it is
                // destroyed.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
};

} // namespace

// Both tests run sheetapp as a separate process driven by a step script, then judge it by its exit
// code and the text it printed. The pages report through their console lines, so that text is the
// only view into them.
class TestSheetappPages : public QObject
{
    Q_OBJECT

private slots:
    void loadJsOpensThePaneThatFollowsTheSkin()
    {
        QTemporaryDir dir;
        QFile script(dir.filePath("steps.txt"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The first wait gives the pane's page time to load before the skin changes. The waits add
        // up to 5000 + 1500 + 1500 = 8000 ms, well inside the 45000 ms limit below.
        script.write("wait 5000\nskin midnight_dark\nwait 1500\nskin classic\nwait 1500\nquit\n");
        // Closing writes out the buffered steps before sheetapp reads the file.
        script.close();
        QProcess sheetapp;
        // Log lines and ordinary output land in one stream, so a single readAll() gets both and
        // the order of lines can be compared.
        sheetapp.setProcessChannelMode(QProcess::MergedChannels);
        // The pages' console lines ("js" category) tell what the pane's page received.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("js=true"));
        sheetapp.setProcessEnvironment(env);
        sheetapp.start(QStringLiteral(TMPLHOST_BINARY_DIR "/bin/sheetapp"),
                       {"--plugins", QStringLiteral(TMPLHOST_BINARY_DIR "/plugins"), "--load-js",
                        QStringLiteral(TMPLHOST_SOURCE_DIR "/samples/pages/launcher.html"),
                        "--script", script.fileName(),
                        QStringLiteral(TMPLHOST_BINARY_DIR "/samples/template-budget.xlsx")});
        // Blocking this thread is fine here because the launcher is a local file and nothing in
        // this process has to answer sheetapp.
        QVERIFY(sheetapp.waitForFinished(45000));
        const QString out = QString::fromUtf8(sheetapp.readAll());
        QVERIFY2(sheetapp.exitCode() == 0, qPrintable(out));
        QVERIFY2(!out.contains("no plug-in opened"), qPrintable(out));
        // The two skins are expected to reach the page as theme names: midnight_dark as "dark" and
        // classic as "light".
        const QString dark =
            QStringLiteral("theme answer {\"code\":0,\"data\":{\"theme\":\"dark\"}}");
        const QString light =
            QStringLiteral("theme answer {\"code\":0,\"data\":{\"theme\":\"light\"}}");
        // Exactly one answer per skin step: a missed change gives 0 and a repeated notice gives 2,
        // and both fail.
        QVERIFY2(out.count(dark) == 1, qPrintable(out));
        QVERIFY2(out.count(light) == 1, qPrintable(out));
        // Both texts are known to be present by now, so neither index is -1 and the comparison
        // really tests the order.
        QVERIFY(out.indexOf(dark) < out.indexOf(light));
    }

    // The rows name four ways to write the address of the same page; the test builds the real
    // address, since the port and directory are known only at run time.
    void loadJsTakesAddressesAndPaths_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("web address") << "http";
        QTest::newRow("file address") << "file";
        QTest::newRow("absolute path") << "absolute";
        QTest::newRow("relative path") << "relative";
    }
    void loadJsTakesAddressesAndPaths()
    {
        QFETCH(QString, form);
        QTemporaryDir dir;
        QFile page(dir.filePath("size.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(kSizePage);
        page.close();
        PageServer server;
        QVERIFY(server.isListening());
        // The http row gets its content from PageServer, the other three from size.html on disk.
        // The relative name works only because sheetapp is started with dir as its working
        // directory.
        const QString address =
            form == "http"   ? QStringLiteral("http://127.0.0.1:%1/size.html").arg(server.serverPort())
            : form == "file" ? QUrl::fromLocalFile(page.fileName()).toString()
            : form == "absolute" ? page.fileName()
                                 : QStringLiteral("size.html");
        QFile script(dir.filePath("steps.txt"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("wait 3000\nquit\n");
        script.close();

        QProcess sheetapp;
        sheetapp.setProcessChannelMode(QProcess::MergedChannels);
        sheetapp.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("js=true"));
        // Settings looked up through this variable come from the row's own temporary directory, so
        // neither the user's settings nor another row's can change the page size.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
        sheetapp.setProcessEnvironment(env);
        // The spy can record the ExitStatus argument only if its type is registered.
        qRegisterMetaType<QProcess::ExitStatus>();
        // The spy is made before start(), so even a very early exit is recorded.
        QSignalSpy finished(&sheetapp, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        sheetapp.start(QStringLiteral(TMPLHOST_BINARY_DIR "/bin/sheetapp"),
                       {"--plugins", QStringLiteral(TMPLHOST_BINARY_DIR "/plugins"), "--load-js",
                        address, "--script", script.fileName()});
        // The page server answers from this thread's event loop meanwhile.
        QVERIFY(finished.wait(45000));
        const QString out = QString::fromUtf8(sheetapp.readAll());
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QVERIFY2(sheetapp.exitStatus() == QProcess::NormalExit && sheetapp.exitCode() == 0,
                 qPrintable(out));
        QVERIFY2(!out.contains("no plug-in opened"), qPrintable(out));
        // A line such as "page size 800x600 object" yields 800, 600 and object.
        auto sizes =
            QRegularExpression(QStringLiteral("page size (\\d+)x(\\d+) (\\w+)")).globalMatch(out);
        // The page reports again at each resize, so early lines may show a passing size; only the
        // last one counts. With no report at all this stays an empty match and hasMatch() fails.
        QRegularExpressionMatch last;
        while (sizes.hasNext())
            last = sizes.next();
        QVERIFY2(last.hasMatch(), qPrintable(out));
        QVERIFY2(last.captured(1).toInt() >= 600 && last.captured(2).toInt() >= 400,
                 qPrintable(out));
        // A page without the object prints "undefined", which the pattern also matches, so the
        // failure shows up here and not as a missing report.
        QCOMPARE(last.captured(3), QStringLiteral("object"));
    }
};

// This process shows no window of its own, so it needs no GUI application object.
QTEST_GUILESS_MAIN(TestSheetappPages)
#include "tst_sheetapp_pages.moc"
