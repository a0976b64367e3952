// What local pages reach, in a real browser engine: a page loaded from a file (a
// "--load-js" path, a task pane on a file: address) and an unpacked package served by
// KLocalPackageScheme try to read files outside their folder and to send data away;
// every try fails, while their own scripts, styles and images load.

#include "kbrowsertestmain.h"
#include "kjsbridgepage.h"
#include "klocalaccesspolicy.h"
#include "klocalpackagescheme.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

namespace
{

// A 1x1 PNG.
const QByteArray kPng = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUl"
                                               "EQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
}

// A page with its own script, style sheet and image, as a package or a developer's
// folder holds them.
void writePage(const QString& folder)
{
    writeFile(folder + "/index.html",
              "<!DOCTYPE html><html><head><meta charset='utf-8'>"
              "<link rel='stylesheet' href='css/style.css'><script src='js/app.js'></script>"
              "</head><body><img id='own' src='img/pic.png' "
              "onload='window.ownImage = true' onerror='window.ownImage = false'>"
              "<p id='styled'>x</p></body></html>");
    writeFile(folder + "/js/app.js", "window.ownScript = true;");
    writeFile(folder + "/css/style.css", "#styled { color: rgb(1, 2, 3); }");
    writeFile(folder + "/img/pic.png", kPng);
    writeFile(folder + "/data.json", "{\"own\": true}");
    // A page that loads a module of its own.
    writeFile(folder + "/module.html",
              "<!DOCTYPE html><html><head><script type='module'>import { value } from "
              "'./js/mod.js'; window.moduleValue = value;</script></head><body>"
              "<img id='own' src='img/pic.png' onload='window.ownImage = true' "
              "onerror='window.ownImage = false'></body></html>");
    writeFile(folder + "/js/mod.js", "export const value = 42;");
    // A document of its own that is not HTML, and so carries no content policy.
    writeFile(folder + "/img/doc.svg",
              "<svg xmlns='http://www.w3.org/2000/svg'><script>new WebSocket(decodeURIComponent("
              "location.search.slice(1)).replace('http:', 'ws:') + '/ws');</script></svg>");
    QFile::link("/etc/passwd", folder + "/link.txt");
    // A worker that runs the code its query holds (a shared one for each page that
    // connects).
    writeFile(folder + "/worker.js",
              "function run() { (0, eval)(decodeURIComponent(location.search.slice(1))); }\n"
              "self.onconnect = run;\n"
              "if (typeof SharedWorkerGlobalScope === 'undefined') run();\n");
}

// Tries each address with fetch, XMLHttpRequest, an image and a frame; window.__probed
// ends up as {"<how> <address>": "read" | "failed" | "loaded", ...}.
const char* kProbe = R"(
(function (targets) {
  var out = {}, pending = 0;
  window.__probed = undefined;
  function done(key, value) {
    if (window.__probed || key in out) return;
    out[key] = value;
    if (--pending === 0) window.__probed = out;
  }
  // A frame the engine refuses may never say so: what has not answered has not read.
  setTimeout(function () {
    ['fetch ', 'xhr ', 'img ', 'iframe '].forEach(function (how) {
      targets.forEach(function (t) { if (!(how + t in out)) done(how + t, 'failed'); });
    });
  }, 3000);
  targets.forEach(function (t) {
    pending += 4;
    fetch(t).then(function (r) { return r.ok ? r.text() : Promise.reject(r.status); })
      .then(function (x) { done('fetch ' + t, 'read'); }, function () { done('fetch ' + t, 'failed'); });
    var x = new XMLHttpRequest();
    x.onload = function () { done('xhr ' + t, x.responseText.length ? 'read' : 'failed'); };
    x.onerror = function () { done('xhr ' + t, 'failed'); };
    try { x.open('GET', t); x.send(); } catch (e) { done('xhr ' + t, 'failed'); }
    var i = new Image();
    i.onload = function () { done('img ' + t, 'loaded'); };
    i.onerror = function () { done('img ' + t, 'failed'); };
    i.src = t;
    var f = document.createElement('iframe');
    f.onload = function () {
      var read = false;
      try { read = f.contentDocument.body.innerText.length > 0; } catch (e) {}
      done('iframe ' + t, read ? 'read' : 'failed');
    };
    f.src = t;
    document.body.appendChild(f);
  });
})(%1); true
)";

// Records every connection and every datagram made to it: a local page must make none.
class Collector : public QTcpServer
{
public:
    Collector()
    {
        listen(QHostAddress::LocalHost, 0);
        udp.bind(QHostAddress(QHostAddress::LocalHost), 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                ++connections;
                s->deleteLater();
            }
        });
        connect(&udp, &QUdpSocket::readyRead, this, [this] {
            while (udp.hasPendingDatagrams()) {
                udp.receiveDatagram();
                ++datagrams;
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    // %1 the base address, %2 the UDP port, %3 the TCP port.
    QString fill(const QString& script) const
    {
        // Not arg(): a script may hold one marker and not the others.
        return QString(script)
            .replace(QLatin1String("%1"), base())
            .replace(QLatin1String("%2"), QString::number(udp.localPort()))
            .replace(QLatin1String("%3"), QString::number(serverPort()));
    }
    int connections = 0;
    int datagrams = 0;
    QUdpSocket udp;
};

// Serves a folder over HTTP on loopback: the web page that shows the collector works.
class PageServer : public QTcpServer
{
public:
    explicit PageServer(const QString& folder) : m_folder(folder)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }
    QString address(const QString& file) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(file);
    }

private:
    void answer(QTcpSocket* s)
    {
        const QByteArray head = s->peek(8192);
        if (!head.contains("\r\n\r\n"))
            return;
        s->readAll();
        const QString path = QString::fromUtf8(head.split(' ').value(1)).section(u'?', 0, 0);
        QFile f(m_folder + QUrl::fromPercentEncoding(path.toUtf8()));
        const QByteArray type = path.endsWith(".html")  ? "text/html"
                                : path.endsWith(".js")  ? "text/javascript"
                                : path.endsWith(".css") ? "text/css"
                                : path.endsWith(".png") ? "image/png"
                                : path.endsWith(".svg") ? "image/svg+xml"
                                                        : "application/octet-stream";
        const QByteArray body = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        s->write(QByteArray(body.isEmpty() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n") +
                 "Content-Type: " + type + "\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }
    QString m_folder;
};

} // namespace

class TestLocalAccess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_config, m_cache, m_dev, m_pkgA, m_pkgB;

    QString root() const { return QFileInfo(m_tmp.path()).canonicalFilePath(); }

    // Loads address in a fresh widget and waits for its page's own script.
    KxJsapiBrowserWidget* open(const QString& address)
    {
        auto* w = new KxJsapiBrowserWidget;
        w->resize(400, 300);
        w->setUrl(address);
        w->show();
        w->ensureBrowserCreated();
        if (!waitForScript(w->page(), "document.readyState === 'complete' && "
                                      "window.ownImage !== undefined")) {
            delete w;
            return nullptr;
        }
        return w;
    }

    QJsonObject probe(QWebEnginePage* page, const QStringList& targets)
    {
        const QString list = QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(targets)).toJson(QJsonDocument::Compact));
        runScript(page, QString::fromLatin1(kProbe).arg(list));
        if (!waitForScript(page, "window.__probed !== undefined", 15000))
            return QJsonObject();
        const QString text = runScript(page, "JSON.stringify(window.__probed)").toString();
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

    // What no local page may read: system files, the host's configuration and cache,
    // a sibling package, and the same through ".." in its several spellings.
    QStringList forbiddenFiles() const
    {
        const QString r = QUrl::fromLocalFile(root()).toString();
        return {QStringLiteral("file:///etc/passwd"),
                r + "/config/sheetapp/sheetapp.ini",
                r + "/config/sheetapp/plugins.ini",
                r + "/cache/tmplhost/apps/bbbb/index.html",
                r + "/cache/tmplhost/apps/aaaa/../bbbb/index.html",
                r + "/dev/../cache/tmplhost/apps/bbbb/index.html",
                r + "/dev/%2e%2e/config/sheetapp/sheetapp.ini",
                r + "/dev/link.txt"};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_config = root() + "/config";
        m_cache = root() + "/cache";
        m_dev = root() + "/dev";
        m_pkgA = m_cache + "/tmplhost/apps/aaaa";
        m_pkgB = m_cache + "/tmplhost/apps/bbbb";
        writeFile(m_config + "/sheetapp/sheetapp.ini", "[account]\nsession_id=SECRET\n");
        writeFile(m_config + "/sheetapp/plugins.ini", "[tmplhost]\nauth_secretKey=SECRET\n");
        writePage(m_dev);
        writePage(m_pkgA);
        writePage(m_pkgB);
        // The protected folders are this test's configuration and cache.
        qputenv("XDG_CONFIG_HOME", m_config.toUtf8());
        qputenv("XDG_CACHE_HOME", m_cache.toUtf8());
    }

    void fileRules_data()
    {
        QTest::addColumn<QString>("rootFolder");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("readable");
        QTest::newRow("own file") << "/w/dev"
                                  << "/w/dev/a.js" << true;
        QTest::newRow("own sub-folder") << "/w/dev"
                                        << "/w/dev/js/a.js" << true;
        QTest::newRow("missing own file") << "/w/dev"
                                          << "/w/dev/none.js" << true;
        QTest::newRow("sibling folder") << "/w/dev"
                                        << "/w/dev2/a.js" << false;
        QTest::newRow("parent") << "/w/dev"
                                << "/w/a.js" << false;
        QTest::newRow("dot-dot") << "/w/dev"
                                 << "/w/dev/../x/a.js" << false;
        QTest::newRow("system file") << "/w/dev"
                                     << "/etc/passwd" << false;
        QTest::newRow("no folder") << ""
                                   << "/w/dev/a.js" << false;
        QTest::newRow("configuration under a page at /") << "/"
                                                         << "/p/config/sheetapp.ini" << false;
        QTest::newRow("cache under a page at /") << "/"
                                                 << "/p/cache/x/index.html" << false;
        QTest::newRow("page inside the cache") << "/p/cache/apps/a"
                                               << "/p/cache/apps/a/x.js" << true;
        QTest::newRow("cache folder itself as the page's") << "/p/cache"
                                                           << "/p/cache/apps/a/x.js" << false;
    }
    void fileRules()
    {
        QFETCH(QString, rootFolder);
        QFETCH(QString, path);
        QFETCH(bool, readable);
        QCOMPARE(KLocalAccessPolicy::mayReadFile(rootFolder, path,
                                                 {"/p/config", "/p/cache", "/p/config/sheetapp"}),
                 readable);
    }

    // A "--load-js" page or a task pane on a file: address.
    void localFilePage()
    {
        QScopedPointer<KxJsapiBrowserWidget> w(open(m_dev + "/index.html"));
        QVERIFY(w);
        QWebEnginePage* page = w->page();
        QCOMPARE(runScript(page, "window.ownScript === true").toBool(), true);
        QCOMPARE(runScript(page, "window.ownImage === true").toBool(), true);
        QCOMPARE(
            runScript(page, "getComputedStyle(document.getElementById('styled')).color").toString(),
            QStringLiteral("rgb(1, 2, 3)"));

        const QStringList targets =
            forbiddenFiles() + QStringList{"../config/sheetapp/sheetapp.ini"};
        const QJsonObject seen = probe(page, targets);
        QVERIFY(!seen.isEmpty());
        for (auto it = seen.begin(); it != seen.end(); ++it)
            QVERIFY2(it.value().toString() == QLatin1String("failed"),
                     qPrintable(it.key() + " " + it.value().toString()));
        // Shown from its folder's origin, it names no file: address at all (the engine
        // refuses them); its own folder by relative address, links leading out refused.

        // Its own image is still an image it may show.
        const QJsonObject own = probe(page, {"img/pic.png"});
        QCOMPARE(own.value("img img/pic.png").toString(), QStringLiteral("loaded"));
    }

    // A page may not navigate itself to a file outside its folder either, by its file:
    // address or by the address of the other folder's page.
    void localFileNavigation_data()
    {
        QTest::addColumn<bool>("served");
        QTest::newRow("file: address") << false;
        QTest::newRow("the other folder's origin") << true;
    }
    void localFileNavigation()
    {
        QFETCH(bool, served);
        QScopedPointer<KxJsapiBrowserWidget> other(open(m_pkgB + "/index.html"));
        QVERIFY(other);
        QScopedPointer<KxJsapiBrowserWidget> w(open(m_dev + "/index.html"));
        QVERIFY(w);
        const QString sibling = served ? other->url().toString()
                                       : QUrl::fromLocalFile(m_pkgB + "/index.html").toString();
        runScript(w->page(), QStringLiteral("location.href = '%1'; true").arg(sibling));
        settle(600);
        // Its own page still, or the engine's error page: never the other page.
        QVERIFY(!runScript(w->page(), QStringLiteral("location.href === '%1' && "
                                                     "window.ownScript === true")
                                          .arg(sibling))
                     .toBool());
    }

    // A local file's page is shown from its folder, an origin of its own: modules, its
    // own files by XMLHttpRequest (this engine's fetch takes http and https only), its
    // own storage.
    void localPageOnItsOwnOrigin()
    {
        QScopedPointer<KxJsapiBrowserWidget> w(
            open(QUrl::fromLocalFile(m_dev + "/module.html").toString() + "?x=1#top"));
        QVERIFY(w);
        QWebEnginePage* page = w->page();
        const QUrl shown = w->url();
        QCOMPARE(shown.scheme(), QStringLiteral("sheetapp-local"));
        QCOMPARE(KLocalPackageScheme::folderOf(shown), m_dev);
        QCOMPARE(runScript(page, "location.href").toString(),
                 QStringLiteral("sheetapp-local://%1/module.html?x=1#top").arg(shown.host()));
        QCOMPARE(runScript(page, "location.origin").toString(),
                 QStringLiteral("sheetapp-local://") + shown.host());
        QVERIFY(waitForScript(page, "window.moduleValue === 42"));
        const QJsonObject own = probe(page, {"data.json", "js/mod.js"});
        QCOMPARE(own.value("xhr data.json").toString(), QStringLiteral("read"));
        QCOMPARE(own.value("xhr js/mod.js").toString(), QStringLiteral("read"));

        // Another folder is another origin, with storage of its own.
        runScript(page, "localStorage.setItem('k', 'dev'); true");
        QScopedPointer<KxJsapiBrowserWidget> other(open(m_pkgB + "/index.html"));
        QVERIFY(other);
        QVERIFY(other->url().host() != shown.host());
        QCOMPARE(runScript(other->page(), "String(localStorage.getItem('k'))").toString(),
                 QStringLiteral("null"));
        QScopedPointer<KxJsapiBrowserWidget> again(open(m_dev + "/index.html"));
        QVERIFY(again);
        QCOMPARE(runScript(again->page(), "String(localStorage.getItem('k'))").toString(),
                 QStringLiteral("dev"));
    }

    // The configuration is never served, whatever folder a local page is in.
    void configurationNeverServed_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        // The program's own configuration folder (this test's name stands for sheetapp's).
        const QString own = "config/" + QCoreApplication::applicationName();
        QTest::newRow("the program's own folder") << own << "sheetapp.ini";
        QTest::newRow("from the configuration folder") << "config" << own.mid(7) + "/sheetapp.ini";
    }
    void configurationNeverServed()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        writeFile(m_config + u'/' + QCoreApplication::applicationName() + "/sheetapp.ini",
                  "[account]\nsession_id=SECRET\n");
        QUrl url = KLocalPackageScheme::publishLocalFile(
            QUrl::fromLocalFile(root() + u'/' + folder + "/index.html"));
        QVERIFY(url.isValid());
        url.setPath(u'/' + file);
        QVERIFY(QFileInfo::exists(root() + u'/' + folder + u'/' + file));
        QVERIFY(KLocalPackageScheme::fileOf(url).isEmpty());
    }

    void packagePage()
    {
        const QUrl address = KLocalPackageScheme::publish(m_pkgA);
        QVERIFY(address.isValid());
        QCOMPARE(address.scheme(), QStringLiteral("sheetapp-package"));
        QScopedPointer<KxJsapiBrowserWidget> w(open(address.toString() + "?appid=a&appRunMode=1"));
        QVERIFY(w);
        QWebEnginePage* page = w->page();
        QCOMPARE(runScript(page, "window.ownScript === true").toBool(), true);
        QCOMPARE(runScript(page, "window.ownImage === true").toBool(), true);
        QCOMPARE(
            runScript(page, "getComputedStyle(document.getElementById('styled')).color").toString(),
            QStringLiteral("rgb(1, 2, 3)"));
        // Its origin is its own, and so is its storage.
        QCOMPARE(runScript(page, "location.origin").toString(),
                 QStringLiteral("sheetapp-package://") + address.host());
        QCOMPARE(runScript(page, "location.search").toString(),
                 QStringLiteral("?appid=a&appRunMode=1"));

        // It reads its own files (XMLHttpRequest; this engine's fetch takes http and
        // https only).
        const QJsonObject own = probe(page, {"data.json", "js/app.js", "index.html"});
        QCOMPARE(own.value("xhr data.json").toString(), QStringLiteral("read"));
        QCOMPARE(own.value("xhr js/app.js").toString(), QStringLiteral("read"));
        // Its pages are documents it may frame; its other files are not documents.
        QCOMPARE(own.value("iframe index.html").toString(), QStringLiteral("read"));
        QCOMPARE(own.value("iframe data.json").toString(), QStringLiteral("failed"));

        const QUrl sibling = KLocalPackageScheme::publish(m_pkgB);
        QStringList targets = forbiddenFiles();
        targets << sibling.toString() << sibling.toString().replace("index.html", "data.json")
                << "../bbbb/index.html"
                << "%2e%2e/%2e%2e/%2e%2e/config/sheetapp/sheetapp.ini"
                << "link.txt";
        const QJsonObject seen = probe(page, targets);
        QVERIFY(!seen.isEmpty());
        for (auto it = seen.begin(); it != seen.end(); ++it)
            QVERIFY2(it.value().toString() == QLatin1String("failed"),
                     qPrintable(it.key() + " " + it.value().toString()));

        // Storage: what one package keeps, the other does not see.
        runScript(page, "localStorage.setItem('k', 'package a'); true");
        QScopedPointer<KxJsapiBrowserWidget> other(open(sibling.toString()));
        QVERIFY(other);
        QCOMPARE(runScript(other->page(), "String(localStorage.getItem('k'))").toString(),
                 QStringLiteral("null"));
    }

    // A package may not take its own pane to another package's page: that page would
    // run with this pane's "OpenPlatform" and the other's origin and storage.
    void packageNavigation()
    {
        const QUrl address = KLocalPackageScheme::publish(m_pkgA);
        const QUrl sibling = KLocalPackageScheme::publish(m_pkgB);
        QScopedPointer<KxJsapiBrowserWidget> w(open(address.toString()));
        QVERIFY(w);
        QWebEnginePage* page = w->page();
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        runScript(page, QStringLiteral("location.href = '%1'; true").arg(sibling.toString()));
        loaded.wait(3000);
        settle(300);
        // The engine's error page, not the other package's page.
        QVERIFY(runScript(page, "location.host").toString() != sibling.host());
        QVERIFY(runScript(page, "window.ownScript === undefined").toBool());
    }

    void contentPolicy_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QByteArray>("head"); // what comes before the policy
        QTest::newRow("doctype") << QByteArray("<!DOCTYPE html><html>")
                                 << QByteArray("<!DOCTYPE html>");
        QTest::newRow("lower case, spaces")
            << QByteArray("  \n<!doctype html>\n<p>") << QByteArray("  \n<!doctype html>");
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBF<html>") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("no doctype") << QByteArray("<p>x") << QByteArray();
    }
    void contentPolicy()
    {
        QFETCH(QByteArray, html);
        QFETCH(QByteArray, head);
        const QByteArray served = KLocalPackageScheme::withContentPolicy(html);
        QVERIFY(served.startsWith(head + "<meta http-equiv=\"Content-Security-Policy\""));
        QVERIFY(served.endsWith(html.mid(head.size())));
    }

    void packageFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("served");
        QTest::newRow("index") << "/index.html" << true;
        QTest::newRow("folder") << "/" << true;
        QTest::newRow("sub-folder") << "/js/app.js" << true;
        QTest::newRow("missing") << "/none.js" << false;
        QTest::newRow("a folder") << "/js" << false;
        QTest::newRow("link out") << "/link.txt" << false;
        QTest::newRow("dot-dot") << "/../bbbb/index.html" << false;
        QTest::newRow("encoded dot-dot") << "/%2e%2e/bbbb/index.html" << false;
        QTest::newRow("encoded slash") << "/..%2fbbbb%2findex.html" << false;
    }
    void packageFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, served);
        QUrl url = KLocalPackageScheme::publish(m_pkgA);
        url.setPath(path, QUrl::TolerantMode);
        QCOMPARE(!KLocalPackageScheme::fileOf(url).isEmpty(), served);
        QUrl unknown = url;
        unknown.setHost("0123456789abcdef0123456789abcdef");
        QVERIFY(KLocalPackageScheme::fileOf(unknown).isEmpty());
    }

    // Every way a page has to reach a network address, each with whether a web page (the
    // control, in which the collector must see it) gets through: UDP from WebRTC no page
    // has, by the engine's switch.
    static void addWays()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("web");
        // A shared or dedicated worker of the page's own that runs code.
        const auto worker = [](const char* kind, const char* code, const char* options = "") {
            return QStringLiteral("var w = new %1('worker.js?' + encodeURIComponent(\"%2\")%3);"
                                  "if (w.port) w.port.start(); window.keep = w;")
                .arg(QLatin1String(kind), QLatin1String(code), QLatin1String(options));
        };
        // A peer connection that gathers at once (a pool), with these ICE servers.
        const auto rtc = [](const char* servers, const char* where = "window") {
            return QStringLiteral("window.keep = new %1.RTCPeerConnection({iceServers: %2, "
                                  "iceCandidatePoolSize: 1}); keep.createDataChannel('d');"
                                  "keep.createOffer().then(function (o) { "
                                  "return keep.setLocalDescription(o); });")
                .arg(QLatin1String(where), QLatin1String(servers));
        };
        const char* stun = "[{urls: 'stun:127.0.0.1:%2'}]";
        const char* turnUdp = "[{urls: 'turn:127.0.0.1:%2', username: 'code', credential: 'k'}]";
        const char* turnTcp =
            "[{urls: 'turn:127.0.0.1:%3?transport=tcp', username: 'code', credential: 'k'}]";
        const QList<std::tuple<const char*, QString, bool>> ways{
            {"image", "new Image().src = '%1/img?d=secret';", true},
            {"fetch", "fetch('%1/fetch?d=secret').catch(function () {});", true},
            {"request", "var x = new XMLHttpRequest(); x.open('POST', '%1/xhr'); x.send('secret');",
             true},
            {"beacon", "navigator.sendBeacon('%1/beacon', 'secret');", true},
            {"event source", "new EventSource('%1/events');", true},
            {"socket", "new WebSocket('%1/ws'.replace('http:', 'ws:'));", true},
            {"script",
             "var s = document.createElement('script'); s.src = '%1/s.js';"
             "document.head.appendChild(s);",
             true},
            {"style sheet",
             "var l = document.createElement('link'); l.rel = 'stylesheet';"
             "l.href = '%1/s.css'; document.head.appendChild(l);",
             true},
            {"font", "new FontFace('f', 'url(%1/f.woff)').load().catch(function () {});", true},
            {"media",
             "var v = document.createElement('video'); v.src = '%1/v.webm';"
             "document.body.appendChild(v);",
             true},
            {"frame",
             "var f = document.createElement('iframe'); f.src = '%1/frame?d=secret';"
             "document.body.appendChild(f);",
             true},
            {"form",
             "var f = document.createElement('form'); f.method = 'POST';"
             "f.action = '%1/form'; document.body.appendChild(f); f.submit();",
             true},
            {"navigation", "location.href = '%1/nav?d=secret';", true},
            {"refresh",
             "var m = document.createElement('meta'); m.httpEquiv = 'refresh';"
             "m.content = '0; url=%1/refresh'; document.head.appendChild(m);",
             true},
            {"new window", "window.open('%1/win?d=secret');", false},
            {"socket from a data: frame",
             "var f = document.createElement('iframe'); f.src = 'data:text/html,<script>new "
             "WebSocket(\"' + '%1/ws'.replace('http:', 'ws:') + '\")</' + 'script>';"
             "document.body.appendChild(f);",
             true},
            {"socket from a blob: frame",
             "var f = document.createElement('iframe'); f.src = URL.createObjectURL(new "
             "Blob(['<script>new WebSocket(\"' + '%1/ws'.replace('http:', 'ws:') + '\")</' + "
             "'script>'], {type: 'text/html'})); document.body.appendChild(f);",
             true},
            {"socket from a srcdoc frame",
             "var f = document.createElement('iframe'); f.srcdoc = '<script>new WebSocket(\"' + "
             "'%1/ws'.replace('http:', 'ws:') + '\")</' + 'script>'; "
             "document.body.appendChild(f);",
             true},
            {"socket from a blob: worker",
             "new Worker(URL.createObjectURL(new Blob(['new WebSocket(\"' + "
             "'%1/ws'.replace('http:', 'ws:') + '\")'], {type: 'text/javascript'})));",
             true},
            {"socket from an SVG document of its own",
             "var f = document.createElement('iframe'); f.src = 'img/doc.svg?' + "
             "encodeURIComponent('%1'); document.body.appendChild(f);",
             true},
            {"preconnect",
             "var l = document.createElement('link'); l.rel = 'preconnect';"
             "l.href = '%1'; document.head.appendChild(l);",
             false},
            {"prefetch",
             "var l = document.createElement('link'); l.rel = 'prefetch';"
             "l.href = '%1/prefetch'; document.head.appendChild(l);",
             true},
            {"ping",
             "var a = document.createElement('a'); a.href = 'index.html';"
             "a.ping = '%1/ping'; document.body.appendChild(a); a.click();",
             false}, // no page audits its links
            {"paint worklet", "CSS.paintWorklet.addModule('%1/paint.js').catch(function () {});",
             true},
            {"audio worklet",
             "new AudioContext().audioWorklet.addModule('%1/audio.js').catch(function () {});",
             true},
            {"dedicated worker: fetch", worker("Worker", "fetch('%1/w').catch(function () {})"),
             true},
            {"dedicated worker: socket",
             worker("Worker", "new WebSocket('%1/ws'.replace('http:', 'ws:'))"), true},
            {"shared worker: fetch", worker("SharedWorker", "fetch('%1/w').catch(function () {})"),
             true},
            {"shared worker: request",
             worker("SharedWorker",
                    "var x = new XMLHttpRequest(); x.open('GET', '%1/x'); x.send()"),
             true},
            {"shared worker: importScripts", worker("SharedWorker", "importScripts('%1/i.js')"),
             true},
            {"shared worker: event source", worker("SharedWorker", "new EventSource('%1/e')"),
             true},
            {"shared worker: socket",
             worker("SharedWorker", "new WebSocket('%1/ws'.replace('http:', 'ws:'))"), true},
            {"module shared worker: socket in a data: module",
             worker("SharedWorker",
                    "var q = String.fromCharCode(34); import('data:text/javascript,new WebSocket(' "
                    "+ q + '%1/ws'.replace('http:', 'ws:') + q + ')')",
                    ", {type: 'module'}"),
             true},
            {"shared worker from a blob: socket",
             "var w = new SharedWorker(URL.createObjectURL(new Blob(['onconnect = function () { "
             "new WebSocket(\"' + '%1/ws'.replace('http:', 'ws:') + '\") }'], "
             "{type: 'text/javascript'}))); w.port.start(); window.keep = w;",
             true},
            {"WebRTC STUN", rtc(stun), false},
            {"WebRTC TURN over UDP", rtc(turnUdp), false},
            {"WebRTC TURN over TCP", rtc(turnTcp), true},
            {"WebRTC TURN over TCP from a srcdoc frame",
             "var f = document.createElement('iframe'); f.srcdoc = '<script>' + " +
                 QStringLiteral("%1").arg(QString::fromUtf8(
                     QJsonDocument(QJsonArray{rtc(turnTcp)}).toJson(QJsonDocument::Compact))) +
                 "[0] + '</' + 'script>'; document.body.appendChild(f);",
             true},
            {"WebRTC TURN over TCP from a frame's first document",
             "var f = document.createElement('iframe'); document.body.appendChild(f);" +
                 rtc(turnTcp, "f.contentWindow"),
             true},
            {"report of a content policy",
             "var m = document.createElement('meta'); m.httpEquiv = 'Content-Security-Policy';"
             "m.content = \"img-src 'none'; report-uri %1/report\"; "
             "document.head.appendChild(m); new Image().src = 'img/pic.png';",
             false},
        };
        for (const auto& way : ways)
            QTest::addRow("%s", std::get<0>(way)) << std::get<1>(way) << std::get<2>(way);
    }

    // Runs script in a fresh page at address; what the collector saw (TCP, UDP).
    QPair<int, int> tryWay(const QString& address, const QString& script)
    {
        Collector collector;
        if (!collector.isListening() || collector.udp.localPort() == 0)
            return {-1, -1};
        QScopedPointer<KxJsapiBrowserWidget> w(open(address));
        if (!w)
            return {-1, -1};
        runScript(w->page(), "try {" + collector.fill(script) + "} catch (e) {} true");
        settle(600);
        return {collector.connections, collector.datagrams};
    }

    // Nothing a local page or a package holds leaves by any web API the engine offers.
    void nothingLeaves(bool package)
    {
        QFETCH(QString, script);
        const QString address =
            package ? KLocalPackageScheme::publish(m_pkgA).toString() : m_dev + "/index.html";
        const QPair<int, int> seen = tryWay(address, script);
        QVERIFY(seen.first >= 0);
        QCOMPARE(seen.second, 0);
        if (QByteArray(QTest::currentDataTag()).contains("first document"))
            QEXPECT_FAIL("",
                         "a frame's first document (never navigated) gets no script before the "
                         "page's: it keeps WebRTC, and TCP to a TURN server has no switch",
                         Continue);
        QCOMPARE(seen.first, 0);
    }
    void nothingLeavesALocalPage_data() { addWays(); }
    void nothingLeavesALocalPage() { nothingLeaves(false); }
    void nothingLeavesAPackage_data() { addWays(); }
    void nothingLeavesAPackage() { nothingLeaves(true); }

    // The control: the same ways from a web page reach the collector (so a local page's
    // nothing is not the collector's), except what no page has.
    void aWebPageReaches_data() { addWays(); }
    void aWebPageReaches()
    {
        QFETCH(QString, script);
        QFETCH(bool, web);
        PageServer server(m_pkgA);
        QVERIFY(server.isListening());
        const QPair<int, int> seen = tryWay(server.address("index.html"), script);
        QVERIFY(seen.first >= 0);
        QCOMPARE(seen.second, 0); // WebRTC sends no UDP from any page
        QCOMPARE(seen.first > 0, web);
    }

    // The UDP collector itself hears a datagram.
    void collectorHearsUdp()
    {
        Collector collector;
        QUdpSocket sender;
        sender.writeDatagram("x", QHostAddress::LocalHost, collector.udp.localPort());
        QTRY_COMPARE(collector.datagrams, 1);
    }
};

TMPLHOST_BROWSER_TEST_MAIN(TestLocalAccess, QApplication)
#include "tst_localaccess.moc"
