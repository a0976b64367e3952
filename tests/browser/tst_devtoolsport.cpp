// What the DevTools port gives a client and what it does not: a client runs script in the
// pages, but its Page.navigate is a navigation of the page shown, never one of the host's
// own loads, so it opens no file the page could not (the configuration least of all). And
// no spelling of Chromium's remote-debugging switches in QTWEBENGINE_CHROMIUM_FLAGS gets
// past the host.

#include "kbrowsertestmain.h"
#include "kjsbridgepage.h"
#include "klocalaccesspolicy.h"
#include "kpagedevelopertools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>

namespace
{

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
}

// A DevTools client of one page target.
class Client
{
public:
    bool attach(int port, const QString& pageUrl)
    {
        QNetworkAccessManager nam;
        QElapsedTimer t;
        t.start();
        QString socketUrl;
        while (socketUrl.isEmpty() && t.elapsed() < 20000) {
            QNetworkReply* reply = nam.get(
                QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json").arg(port))));
            QSignalSpy done(reply, &QNetworkReply::finished);
            done.wait(5000);
            for (const QJsonValue& target : QJsonDocument::fromJson(reply->readAll()).array())
                if (target[QLatin1String("url")].toString() == pageUrl)
                    socketUrl = target[QLatin1String("webSocketDebuggerUrl")].toString();
            reply->deleteLater();
            if (socketUrl.isEmpty())
                QTest::qWait(100);
        }
        if (socketUrl.isEmpty())
            return false;
        QSignalSpy connected(&m_socket, &QWebSocket::connected);
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived,
                         [this](const QString& m) { m_received << m; });
        m_socket.open(QUrl(socketUrl));
        return connected.wait(10000);
    }
    // Sends a method and waits for its answer's "result".
    QJsonObject call(const QString& method, const QJsonObject& params)
    {
        const int id = ++m_id;
        m_socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}})
                .toJson(QJsonDocument::Compact)));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            for (const QString& m : qAsConst(m_received)) {
                const QJsonObject answer = QJsonDocument::fromJson(m.toUtf8()).object();
                if (answer[QLatin1String("id")].toInt() == id)
                    return answer[QLatin1String("result")].toObject();
            }
            QTest::qWait(20);
        }
        return QJsonObject();
    }

private:
    QWebSocket m_socket;
    QStringList m_received;
    int m_id = 0;
};

} // namespace

class TestDevtoolsPort : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    int m_port = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("XDG_CONFIG_HOME", m_tmp.filePath("config").toUtf8());
        writeFile(m_tmp.filePath("config/sheetapp/sheetapp.ini"),
                  "[credentials]\naccount_secret_key=SECRET\n");
        writeFile(m_tmp.filePath("dev/index.html"),
                  "<!doctype html><html><body><p>own page</p></body></html>");
        writeFile(m_tmp.filePath("dev/other.html"),
                  "<!doctype html><html><body><p>other page</p></body></html>");
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
        probe.close();
        // Before the engine starts with the first page.
        QString error;
        QVERIFY2(KPageDeveloperTools::setRemoteDebuggingPort(m_port, &error), qPrintable(error));
    }

    // Page.navigate to a file is the page's navigation: its own folder only, and never
    // the configuration.
    void navigateFromTheProtocol_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("served"); // by its folder's origin, not its file: address
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("text");
        QTest::newRow("sheetapp.ini")
            << "config/sheetapp/sheetapp.ini" << false << false << "SECRET";
        QTest::newRow("a folder") << "config/sheetapp" << false << false << "sheetapp.ini";
        QTest::newRow("sheetapp.ini by a folder's origin")
            << "config/sheetapp/sheetapp.ini" << true << false << "SECRET";
        QTest::newRow("a page of its own folder")
            << "dev/other.html" << true << true << "other page";
    }
    void navigateFromTheProtocol()
    {
        QFETCH(QString, target);
        QFETCH(bool, served);
        QFETCH(bool, opens);
        QFETCH(QString, text);
        KxJsapiBrowserWidget w;
        w.resize(400, 300);
        w.setUrl(m_tmp.filePath("dev/index.html"));
        w.show();
        w.ensureBrowserCreated();
        QVERIFY(waitForScript(w.page(), "document.body && document.body.innerText === 'own page'"));
        Client client;
        QVERIFY(client.attach(m_port, w.page()->url().toString()));
        QCOMPARE(client.call("Runtime.evaluate", {{"expression", "1 + 1"}, {"returnByValue", true}})
                     .value("result")
                     .toObject()
                     .value("value")
                     .toInt(),
                 2);
        auto* policy = static_cast<KJsBridgePage*>(w.page())->localAccessPolicy();
        QSignalSpy refused(policy, &KLocalAccessPolicy::refused);
        const QUrl file = QUrl::fromLocalFile(m_tmp.filePath(target));
        client.call("Page.navigate", {{"url", (served ? shownAt(file) : file).toString()}});
        settle(700);
        const QString shown =
            runScript(w.page(), "document.body ? document.body.innerText : ''").toString();
        QCOMPARE(shown.contains(text), opens);
        QCOMPARE(refused.isEmpty(), opens);
    }

    void withoutRemoteDebugging_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("none") << QByteArray("--disable-gpu --foo=1")
                              << QByteArray("--disable-gpu --foo=1");
        QTest::newRow("two dashes") << QByteArray("--remote-debugging-port=9222 --disable-gpu")
                                    << QByteArray("--disable-gpu");
        QTest::newRow("one dash") << QByteArray("-remote-debugging-port=9222 --disable-gpu")
                                  << QByteArray("--disable-gpu");
        QTest::newRow("quoted") << QByteArray("\"--remote-debugging-port=9222\" --disable-gpu")
                                << QByteArray("--disable-gpu");
        QTest::newRow("quoted in part")
            << QByteArray("--remote-\"\"debugging-port=9222 -a") << QByteArray("-a");
        QTest::newRow("quoted value")
            << QByteArray("--remote-debugging-port=\"9222\" -a") << QByteArray("-a");
        QTest::newRow("value as the next word")
            << QByteArray("--remote-debugging-port 9222 --disable-gpu")
            << QByteArray("--disable-gpu");
        QTest::newRow("pipe") << QByteArray("--remote-debugging-pipe -a") << QByteArray("-a");
        QTest::newRow("address")
            << QByteArray("--remote-debugging-address=0.0.0.0 -remote-debugging-port=1")
            << QByteArray();
        QTest::newRow("tabs and new lines")
            << QByteArray("-a\t--remote-debugging-port=1\n-b") << QByteArray("-a -b");
        QTest::newRow("other quoted words stay")
            << QByteArray("--user-agent=\"a b\" --remote-debugging-port=1")
            << QByteArray("\"--user-agent=a b\"");
    }
    void withoutRemoteDebugging()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, kept);
        QCOMPARE(KPageDeveloperTools::withoutRemoteDebugging(flags), kept);
    }
};

TMPLHOST_BROWSER_TEST_MAIN(TestDevtoolsPort, QApplication)
#include "tst_devtoolsport.moc"
