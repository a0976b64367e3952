// The network manager and its procedures against servicesim over loopback HTTP(S):
// signatures verify on the server side, every started request ends exactly once.

#include "kaccountsdk.h"
#include "kcoreapplication.h"
#include "kdownloadmgr.h"
#include "kdownloadparams.h"
#include "khostconfig.h"
#include "kpluginssettings.h"
#include "opensdk/network/kcdnresnetworkproc.h"
#include "opensdk/network/kcloudplatgetlogincode.h"
#include "opensdk/network/kcommonnetworkproc.h"
#include "opensdk/network/knetworkprocregistry.h"
#include "opensdk/network/kopenplatauthorize.h"
#include "opensdk/network/kopensdkhost.h"
#include "opensdk/network/krequestbody.h"
#include "opensdk/network/revavavanetworkmanager.h"
#include "servicesim.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace
{

// Both ends use these values: initTestCase() gives them to the simulator and writes them to the
// host's settings, so a signature made on one side can be checked on the other.
const char kCloudId[] = "cloud-id-7f3a";
const char kCloudSecret[] = "cloud-secret-K9zQ2";
const char kOpenId[] = "open-id-19c4";
const char kOpenSecret[] = "open-secret-Xv81p";

// Makes procedure() callable from the tests, so they can check which object serves a type and who
// owns it.
class ExposedManager : public REvavAvaNetworkManager
{
public:
    using REvavAvaNetworkManager::procedure;
};

// Messages of every category, debug included, while a test runs.
QStringList* g_log = nullptr;
void captureMessage(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    // Without a target list the message is dropped. The category goes in front of the text so that
    // a test can tell which component wrote a line.
    if (g_log)
        g_log->append(QString::fromLatin1(context.category) + QLatin1Char(' ') + text);
}

} // namespace

// Holds one simulator, data directory and signed-in session for the whole run. init() clears
// recorded requests and faults before a test, while tests that change the account or the settings
// have to put them back themselves.
class TestNetwork : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServiceSim> sim;
    QTemporaryDir dataDir;
    // Issued by the simulator in initTestCase(). Tests compare cookies with it and use it to
    // restore the account after changing it.
    std::string sessionId;

    // Valid once initTestCase() has started the simulator, because the address is asked from it.
    QString base() const { return QString::fromStdString(sim->baseUrl()); }

    static void setAccount(const std::string& userId, const std::string& sid)
    {
        KHostConfig::setValue("sheetapp.ini", "account/user_id", QString::fromStdString(userId));
        KHostConfig::setValue("sheetapp.ini", "account/session_id", QString::fromStdString(sid));
        // The values are written to the settings first and then read back by the account object,
        // so the next request uses the new session.
        kacctoutsdk::KAccountSdkProxy::instance()->getAccount("revavava")->reload();
    }

    // Sends param and waits for its one requestFinished.
    static opensdk::RequestTask send(REvavAvaNetworkManager& mgr, const opensdk::RequestParam& p,
                                     bool* ok)
    {
        // The spy is attached before the request is made. wait() returns on a signal that comes
        // later, so the answer has to arrive through the event loop and not from within request().
        QSignalSpy spy(&mgr, &REvavAvaNetworkManager::requestFinished);
        // An empty id means the request was refused; then no signal is due and the wait is
        // skipped.
        const QString id = mgr.request(p);
        *ok = !id.isEmpty() && spy.wait(10000);
        if (!*ok)
            return {};
        QTest::qWait(20); // nothing else may follow
        *ok = spy.size() == 1;
        // Taken out after the count was checked. The id in the answer must be the one that
        // request() returned, or ok turns false.
        auto task = spy.takeFirst().at(0).value<opensdk::RequestTask>();
        *ok = *ok && task.id == id;
        return task;
    }

    // The fields shared by the permission requests. The session cookie is not asked for here, so
    // these rely on their signature.
    opensdk::RequestParam empowerParam(int type, int operation, const QJsonObject& params) const
    {
        opensdk::RequestParam p;
        p.type = type;
        p.host = base();
        p.path = "/app/empower";
        p.operation = operation;
        p.params = params;
        return p;
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy stores arguments as variants, so the type must be known before the first spy
        // is created.
        qRegisterMetaType<opensdk::RequestTask>();
        QVERIFY(dataDir.isValid());
        QFile big(dataDir.filePath("res.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // At 300 KiB this is well below the usual memory limit but above the 64 KiB that the
        // "huge" row sets, so one file serves both the normal and the refused case.
        big.write(QByteArray(300 * 1024, 'r'));
        big.close();

        ServiceSim::Options options;
        // The order is cloud id, cloud secret, open-platform id, open-platform secret.
        options.credentials = {kCloudId, kCloudSecret, kOpenId, kOpenSecret};
        options.dataDir = dataDir.path().toStdString();
        sim = std::make_unique<ServiceSim>(options);
        QVERIFY(sim->start(0));

        // The host's credential service answers these; the plug-in settings are empty.
        KHostConfig::setValue("sheetapp.ini", "credentials/account_access_id", kCloudId);
        KHostConfig::setValue("sheetapp.ini", "credentials/account_secret_key", kCloudSecret);
        KHostConfig::setValue("sheetapp.ini", "credentials/openplat_access_id", kOpenId);
        KHostConfig::setValue("sheetapp.ini", "credentials/openplat_secret_key", kOpenSecret);
        KHostConfig::setValue("sheetapp.ini", "domains/openapi", base());
        // Needs the running simulator, and has to come before setAccount(), which stores the
        // session for the cookie checks.
        sessionId = sim->signIn("10001", "demo10001");
        QVERIFY(!sessionId.empty());
        setAccount("10001", sessionId);
    }
    // Runs before a test function or row. It also puts back the time-out and the memory limit that
    // some tests lower, so those tests need no clean-up of their own.
    void init()
    {
        sim->clearFaults();
        sim->clearRequests();
        KDownloadMgr::defaultInstance()->setDefaultTimeout(60000);
        KDownloadMgr::defaultInstance()->setMaxMemoryBody(64 * 1024 * 1024);
    }

    // The position in the array is the request type: type 5 gives "GetLoginCode" and type 11
    // "CommonNetworkProc". The rows -1 and 14 lie just outside and expect no name.
    void registryAndTypeTable_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        const char* names[] = {"OpenPlatNetworkProc", "OpenPlatNetworkProc", "OpenPlatAuthorize",
                               "OpenPlatAuthorize",   "OpenPlatAuthorize",   "GetLoginCode",
                               "GetCdnResource",      "OpenPlatNetworkProc", "OpenPlatAuthorize",
                               "OpenPlatNetworkProc", "OpenPlatNetworkProc", "CommonNetworkProc",
                               "GetCdnResource",      "OpenPlatNetworkProc"};
        for (int type = 0; type < 14; ++type)
            QTest::addRow("%d", type) << type << names[type];
        QTest::newRow("-1") << -1 << QString();
        QTest::newRow("14") << 14 << QString();
    }
    void registryAndTypeTable()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QCOMPARE(REvavAvaNetworkManager::procedureName(type), name);
        QCOMPARE(opensdk::networkProcNames(),
                 (QStringList{"CommonNetworkProc", "GetCdnResource", "GetLoginCode",
                              "OpenPlatAuthorize", "OpenPlatNetworkProc"}));
        ExposedManager mgr;
        INetworkProc* proc = mgr.procedure(type);
        // A procedure exists exactly when the type has a name; outside the table the result is
        // null.
        QCOMPARE(proc != nullptr, !name.isEmpty());
        if (proc) {
            // INetworkProc is not itself a QObject type, so the parent has to be reached through a
            // cast across to the other base. The manager being the parent means it owns the
            // procedure.
            auto* object = dynamic_cast<QObject*>(proc);
            QVERIFY(object);
            QCOMPARE(object->parent(), &mgr);
            QCOMPARE(mgr.procedure(type), proc); // one object per type, kept
        }
    }

    // Types 0 and 1 share a procedure name and still get separate objects, so state kept in one
    // cannot leak into the other.
    void oneProcedurePerType()
    {
        ExposedManager mgr;
        INetworkProc* zero = mgr.procedure(0);
        QVERIFY(zero && mgr.procedure(1) && zero != mgr.procedure(1));
        QVERIFY(dynamic_cast<KOpenPlatNetworkProc*>(mgr.procedure(1)));
        // KOpenPlatAuthorize must not be what serves type 1: it refuses some operations, as the
        // rows below show.
        QVERIFY(!dynamic_cast<KOpenPlatAuthorize*>(mgr.procedure(1)));
        QVERIFY(dynamic_cast<KOpenPlatAuthorize*>(mgr.procedure(2)));
    }

    // A request can be refused for its type, its operation, its content type or by the download
    // manager. The caller sees the same result each time.
    void refusedRequestsSendNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("contentType");
        QTest::addColumn<bool>("noHost");
        QTest::newRow("type -1") << -1 << 3 << 0 << false;
        QTest::newRow("type 14") << 14 << 3 << 0 << false;
        QTest::newRow("common, operation 7") << 11 << 7 << 0 << false;
        QTest::newRow("common, operation 1") << 11 << 1 << 0 << false;
        QTest::newRow("common, content type 1") << 11 << 3 << 1 << false;
        QTest::newRow("authorize, operation 2") << 2 << 2 << 0 << false;
        QTest::newRow("authorize, operation 5") << 3 << 5 << 0 << false;
        // The download manager refuses a URL without host: the request must not hang.
        QTest::newRow("transfer refused") << 11 << 3 << 0 << true;
    }
    // A refusal is reported by the empty id alone. There is no pending entry, no signal and no
    // traffic, so a caller that waits for requestFinished after an empty id would wait for
    // nothing.
    void refusedRequestsSendNothing()
    {
        QFETCH(int, type);
        QFETCH(int, operation);
        QFETCH(int, contentType);
        QFETCH(bool, noHost);
        REvavAvaNetworkManager mgr;
        QSignalSpy spy(&mgr, &REvavAvaNetworkManager::requestFinished);
        opensdk::RequestParam p = empowerParam(type, operation, QJsonObject{{"appid", "x"}});
        p.contentType = contentType;
        if (noHost)
            p.host.clear();
        QCOMPARE(mgr.request(p), QString());
        QCOMPARE(mgr.pendingCount(), 0);
        // Gives a late signal or a late request the time to appear before both are counted as
        // absent.
        QTest::qWait(100);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(sim->requests().size(), size_t(0));
    }

    // The login code request takes its address from the configured domain, so with that setting
    // empty there is nowhere to send it and it is refused at once.
    void loginCodeWithoutDomainIsRefused()
    {
        KHostConfig::setValue("sheetapp.ini", "domains/openapi", QString());
        REvavAvaNetworkManager mgr;
        QSignalSpy spy(&mgr, &REvavAvaNetworkManager::requestFinished);
        opensdk::RequestParam login;
        login.type = 5;
        login.params["appid"] = "ds_app";
        const QString id = mgr.request(login);
        // Restored before the checks, because a failing check leaves the function and later tests
        // would then run without a domain.
        KHostConfig::setValue("sheetapp.ini", "domains/openapi", base());
        QCOMPARE(id, QString());
        QCOMPARE(mgr.pendingCount(), 0);
        QTest::qWait(50);
        QCOMPARE(spy.size(), 0);
    }

    // The refusal has to come before anything is written, so that the caller is not left with a
    // half-filled and signed download.
    void authorizeRefusesReadsBeforeSigning()
    {
        KOpenPlatAuthorize proc;
        KDownloadParams download;
        QVERIFY(!proc.buildRequest(&download, empowerParam(2, 2, {})));
        QVERIFY(download.headers().isEmpty());
        QVERIFY(download.url().isEmpty());
    }

    // Operations 2 and 5 put the parameters into both the query and the body, operation 3 into the
    // body alone. Without parameters there is no question mark and no body.
    void commonBuild_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("body");
        const QJsonObject ab{{"a", 1}, {"b", "x"}};
        QTest::newRow("get with params")
            << 2 << ab << "?a=1&b=x" << QByteArray(R"({"a":1,"b":"x"})");
        QTest::newRow("query op 5") << 5 << ab << "?a=1&b=x" << QByteArray(R"({"a":1,"b":"x"})");
        QTest::newRow("get, no params") << 2 << QJsonObject() << "" << QByteArray();
        QTest::newRow("post") << 3 << ab << "" << QByteArray(R"({"a":1,"b":"x"})");
        QTest::newRow("delete, no params") << 6 << QJsonObject() << "" << QByteArray();
        // In the query the characters & = space # and + are escaped and the accented letter
        // becomes its two UTF-8 bytes %C3%A9. The JSON body carries the same text unescaped.
        QTest::newRow("encoded") << 2 << QJsonObject{{"q", QString::fromUtf8("a&b=c #+\xc3\xa9")}}
                                 << "?q=a%26b%3Dc%20%23%2B%C3%A9"
                                 << QByteArray("{\"q\":\"a&b=c #+\xc3\xa9\"}");
    }
    // The request is first built on its own to compare its parts, then sent through a manager to
    // see that the server reads the same values back.
    void commonBuild()
    {
        QFETCH(int, operation);
        QFETCH(QJsonObject, params);
        QFETCH(QString, query);
        QFETCH(QByteArray, body);
        opensdk::RequestParam p;
        p.type = 11;
        p.host = base();
        p.path = "/oauthapi/v2/qel2_check";
        p.operation = operation;
        p.params = params;
        KCommonNetWorkProc proc;
        KDownloadParams download;
        QVERIFY(proc.buildRequest(&download, p));
        QCOMPARE(download.url(), p.host + p.path + query);
        QCOMPARE(download.uploadData(), body);
        QCOMPARE(download.operation(), operation);
        // The cookie stays out unless the request asks for it; sessionCookie() covers the other
        // case.
        QVERIFY(download.cookie().isEmpty());

        // And what arrives: the server decodes exactly the values that were sent.
        REvavAvaNetworkManager mgr;
        bool ok = false;
        const opensdk::RequestTask task = send(mgr, p, &ok);
        QVERIFY(ok);
        QCOMPARE(task.error.errorCode, 0);
        QVERIFY(task.response.contains("result"));
        QVERIFY(task.downloadTask);
        const auto r = sim->lastRequest();
        // The condition on the operation sits in the loop header, so for other operations the loop
        // does not run and the query is not compared.
        for (auto it = params.begin(); it != params.end() && operation == 2; ++it)
            QCOMPARE(QString::fromStdString(r->queryValue(it.key().toStdString())),
                     opensdk::queryValueText(it.value()));
        if (operation == 2)
            QCOMPARE(r->query.empty(), params.isEmpty());
    }

    // The cookie is checked first on the procedure and then as the server receives it.
    void sessionCookie()
    {
        KCommonNetWorkProc proc;
        KDownloadParams download;
        QVERIFY(!proc.addCredentials(nullptr));
        QVERIFY(proc.addCredentials(&download));
        QCOMPARE(download.cookie(), QString::fromStdString("qel_sid=" + sessionId));

        // A signed-out account still produces the cookie, with an empty value, and the call still
        // counts as successful.
        kacctoutsdk::KAccountSdkProxy::instance()->getAccount("revavava")->setLoginInfo({});
        QVERIFY(proc.addCredentials(&download));
        QCOMPARE(download.cookie(), QStringLiteral("qel_sid="));
        setAccount("10001", sessionId);

        opensdk::RequestParam p;
        p.type = 11;
        p.host = base();
        p.path = "/oauthapi/v2/qel2_check";
        // Asking for authentication is what makes the manager add the cookie to an ordinary
        // request.
        p.needAuth = true;
        REvavAvaNetworkManager mgr;
        bool ok = false;
        send(mgr, p, &ok);
        QVERIFY(ok);
        QCOMPARE(sim->lastRequest()->header("Cookie"), "qel_sid=" + sessionId);
    }

    void cdnResources()
    {
        QTemporaryDir out;
        opensdk::RequestParam p;
        p.type = 6;
        p.host = base();
        p.path = "/cdn/res.bin";
        // Parameters and the wish for authentication are set on purpose here: a plain resource
        // fetch must leave both out of the request.
        p.params = QJsonObject{{"ignored", 1}};
        p.needAuth = true;
        p.options["filePath"] = out.filePath("res.bin");

        KCdnResNetworkProc proc;
        KDownloadParams download;
        QVERIFY(proc.buildRequest(&download, p));
        QCOMPARE(download.url(), base() + "/cdn/res.bin"); // no query, no body, no cookie
        QVERIFY(download.uploadData().isEmpty() && download.cookie().isEmpty());
        QCOMPARE(download.savePath(), out.filePath("res.bin"));

        REvavAvaNetworkManager mgr;
        bool ok = false;
        opensdk::RequestTask task = send(mgr, p, &ok);
        QVERIFY(ok);
        QCOMPARE(task.error.errorCode, 0);
        // With a save path, the body ends up in the file at its full size of 300 * 1024 bytes.
        QCOMPARE(QFileInfo(out.filePath("res.bin")).size(), qint64(300 * 1024));

        // No "filePath": an empty save path, the body stays in memory.
        p.options.clear();
        KDownloadParams memory;
        QVERIFY(proc.buildRequest(&memory, p));
        QVERIFY(memory.savePath().isEmpty());
        task = send(mgr, p, &ok);
        QVERIFY(ok);
        QCOMPARE(task.downloadTask->getData().size(), 300 * 1024);

        // Any other operation: exactly a common request.
        p.operation = 3;
        KDownloadParams cdn, common;
        QVERIFY(proc.buildRequest(&cdn, p));
        QVERIFY(KCommonNetWorkProc().buildRequest(&common, p));
        QCOMPARE(cdn.url(), common.url());
        QCOMPARE(cdn.uploadData(), common.uploadData());
        QCOMPARE(cdn.cookie(), common.cookie());
        QCOMPARE(cdn.operation(), common.operation());
    }

    // Extra scopes are appended to the two fixed ones. Empty texts and values that are not text
    // are dropped, so no doubled or trailing comma appears.
    void loginCodeScopes_data()
    {
        QTest::addColumn<QJsonValue>("extra");
        QTest::addColumn<QString>("scope");
        QTest::newRow("none") << QJsonValue() << "get_user_info,pay_order";
        QTest::newRow("only empty") << QJsonValue(QJsonArray{"", ""}) << "get_user_info,pay_order";
        QTest::newRow("a, empty, b")
            << QJsonValue(QJsonArray{"a", "", "b"}) << "get_user_info,pay_order,a,b";
        QTest::newRow("non-texts skipped")
            << QJsonValue(QJsonArray{1, "c", QJsonObject()}) << "get_user_info,pay_order,c";
        // Left as it is, the & would end the scope and add a second state parameter. Escaping it
        // keeps the whole text inside one scope, while the commas between scopes stay plain.
        QTest::newRow("encoded") << QJsonValue(QJsonArray{"x&state=y"})
                                 << "get_user_info,pay_order,x%26state%3Dy";
    }
    void loginCodeScopes()
    {
        QFETCH(QJsonValue, extra);
        QFETCH(QString, scope);
        opensdk::RequestParam p;
        p.params["appid"] = "app 1";
        // The null row leaves the key out altogether, so the target is also built for a request
        // that does not mention extra scopes.
        if (!extra.isUndefined() && !extra.isNull())
            p.params["additionalScopes"] = extra;
        // Pins the whole target, including the empty redirect and the literal state. The space in
        // the application id becomes %20.
        QCOMPARE(KCloudPlatGetLoginCode::authorizeTarget(p),
                 "/oauthapi/v2/authorize?response_type=code&appid=app%201&autologin=true&"
                 "redirect_uri=&scope=" +
                     scope + "&state=null");
    }

    void loginCodeVerifiesUnderAnyLocale()
    {
        const QLocale saved;
        // Under a German default locale, careless date formatting would write German day and month
        // names. The Date header needs the English ones and is part of what gets signed.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        opensdk::RequestParam p;
        p.type = 5;
        // This host does not resolve, so the request can succeed only if the address comes from
        // the configured domain instead.
        p.host = "http://ignored.invalid";
        p.operation = 3; // ignored: always a signed query
        p.params = QJsonObject{{"appid", "ds_app"}, {"additionalScopes", QJsonArray{"x"}}};
        p.headers.insert("X-Caller", "tests");
        REvavAvaNetworkManager mgr;
        bool ok = false;
        const opensdk::RequestTask task = send(mgr, p, &ok);
        // Put back before the first check, so a failure does not leave the German locale to the
        // following tests.
        QLocale::setDefault(saved);
        QVERIFY(ok);
        const auto r = sim->lastRequest("/oauthapi/v2/authorize");
        QVERIFY(r);
        QVERIFY2(r->signature.ok, r->signature.reason.c_str());
        QCOMPARE(r->method, std::string("GET"));
        QCOMPARE(r->header("X-Caller"), std::string("tests"));
        // The session cookie is sent although the request did not ask for authentication.
        QCOMPARE(r->header("Cookie"), "qel_sid=" + sessionId);
        const QString date = QString::fromStdString(r->header("Date"));
        // Checks the exact shape, such as "Mon, 01 Jan 2024 00:00:00 GMT": two-digit day, English
        // names and the literal zone.
        QVERIFY2(QRegExp("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d "
                         "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
                         "\\d\\d:\\d\\d:\\d\\d GMT")
                     .exactMatch(date),
                 qPrintable(date));
        QCOMPARE(task.error.errorCode, 0);
        QCOMPARE(task.response.value("result").toInt(), 0);
        QVERIFY(!task.response.value("code").toString().isEmpty());
    }

    // Every procedure follows redirects within the origin only: the session cookie, the
    // signatures and the bodies never reach another server, whether the status keeps
    // the method (307) or not (302).
    void redirectsStayWithinTheOrigin_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("status");
        // Seven kinds of request with two statuses each give 14 rows.
        for (const char* request : {"app session", "app information", "grant", "grant query",
                                    "login code", "package", "common"}) {
            for (int status : {302, 307})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(request).arg(status)))
                    << QString::fromLatin1(request) << status;
        }
    }
    void redirectsStayWithinTheOrigin()
    {
        QFETCH(QString, request);
        QFETCH(int, status);
        // A second simulator on its own port is another origin, although it runs on the same
        // machine. It records what reaches it.
        ServiceSim other;
        QVERIFY(other.start(0));
        QTemporaryDir out;
        opensdk::RequestParam p;
        p.host = base();
        p.operation = 2;
        if (request == "app session") {
            p.type = 10;
            p.path = "/app/session";
            p.params["appid"] = "app_url";
            p.needAuth = true;
        } else if (request == "app information") {
            p.type = 9;
            p.path = "/app/info";
            p.params["appid"] = "app_url";
            // Here the session travels as a header set by the caller and not through needAuth, so
            // that way of sending it is covered too.
            p.headers.insert("Cookie", QString::fromStdString("qel_sid=" + sessionId));
        } else if (request == "grant" || request == "grant query") {
            const QJsonObject body{{"appid", "app_url"}, {"userid", 10001}};
            // Builds two requests with one line: granting is type 3 with operation 4, querying is
            // type 2 with operation 3.
            p = empowerParam(request == "grant" ? 3 : 2, request == "grant" ? 4 : 3, body);
        } else if (request == "login code") {
            p.type = 5;
            p.params["appid"] = "ds_app";
        } else if (request == "package") {
            p.type = 6;
            p.path = "/cdn/res.bin";
            p.options["filePath"] = out.filePath("res.bin");
        } else {
            p.type = 11;
            p.path = "/oauthapi/v2/qel2_check";
            p.operation = 3;
            p.params["secret"] = "body";
            p.needAuth = true;
        }
        // The login code request fills in its own target and leaves p.path empty, so the path for
        // the fault has to be given here.
        const std::string path =
            request == "login code" ? "/oauthapi/v2/authorize" : p.path.toStdString();
        ServiceSim::Fault fault;
        fault.path = path;
        fault.status = status;
        // Points to the same path on the other server, so a followed redirect would be recorded
        // there as an ordinary request.
        fault.redirect = other.baseUrl() + path;
        sim->addFault(fault);

        REvavAvaNetworkManager mgr;
        bool ok = false;
        const opensdk::RequestTask task = send(mgr, p, &ok);
        QVERIFY(ok);
        QVERIFY(task.error.errorCode != 0);
        // Shows that the first hop really took place; without it, an error raised before sending
        // would pass as well.
        QVERIFY(sim->lastRequest(path));
        QTest::qWait(100);
        QVERIFY(other.requests().empty());
        // The answer with the redirect must not be left behind as the downloaded file.
        QVERIFY(!QFile::exists(out.filePath("res.bin")));
    }

    void emptyContentSignature()
    {
        // The cloud-platform base signs arbitrary content; empty content has an empty MD5.
        KCloudPlatNetworkProc proc;
        KDownloadParams download;
        // Without a download there is nothing to sign, and the call reports that by returning
        // false.
        QVERIFY(!proc.addSignature(nullptr, kCloudId, kCloudSecret, {}));
        QVERIFY(proc.addSignature(&download, proc.accessId(), proc.secretKey(), QByteArray()));
        QCOMPARE(download.header("Content-Md5"), QString());
        const QString date = download.header("Date");
        // The signed text is the secret, the empty digest, the content type and the date, joined
        // without separators. Since the digest of empty content is an empty text and not the usual
        // MD5 of nothing, it adds no characters here.
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(kCloudSecret) +
                                         "application/x-www-form-urlencoded" + date.toUtf8(),
                                     QCryptographicHash::Sha1)
                .toHex());
        QCOMPARE(download.header("Authorization"),
                 QStringLiteral("QEL-2:%1:%2").arg(kCloudId, expected));
        QStringList names;
        for (const auto& h : download.headers())
            names << h.first;
        // Pins the order in which the headers are added as well as their names.
        QCOMPARE(names, (QStringList{"Date", "Content-Md5", "Content-Type", "Authorization"}));

        download.setUrl(base() + "/oauthapi/v2/qel2_check");
        KDownloadTask task;
        QSignalSpy spy(&task, &KDownloadTask::onSuccess);
        // The task has to be attached to the transfer before run(), and the spy is already
        // listening by then.
        QVERIFY(task.attach(KDownloadMgr::defaultInstance()->createTask(download), nullptr));
        task.run();
        QVERIFY(spy.wait(10000));
        const auto r = sim->lastRequest("/oauthapi/v2/qel2_check");
        // The header must arrive even though its value is empty, since the server computes the
        // signature from the headers it receives.
        QVERIFY(r->hasHeader("Content-Md5"));
        QVERIFY2(r->signature.ok, r->signature.reason.c_str());
    }

    void openPlatSignature()
    {
        KOpenPlatNetworkProc proc;
        // Path, method, body, time and secret are joined without separators and hashed with MD5.
        // For these arguments the text is /aPOST{"x":1}1700000000s.
        QCOMPARE(proc.makeSign("/a", "POST", R"({"x":1})", "1700000000", "s"),
                 QString::fromLatin1(QCryptographicHash::hash(R"(/aPOST{"x":1}1700000000s)",
                                                              QCryptographicHash::Md5)
                                         .toHex()));
        KDownloadParams download;
        QVERIFY(proc.addOpenPlatSignature(&download, "/a", "POST", "{}"));
        QStringList names;
        for (const auto& h : download.headers())
            names << h.first;
        QCOMPARE(names, (QStringList{"time", "key", "sign"}));
        QCOMPARE(download.header("key"), QString(kOpenId));
        // The time is in seconds. The tolerance of two allows for the clock moving on between
        // signing and this check.
        QVERIFY(qAbs(download.header("time").toLongLong() - QDateTime::currentSecsSinceEpoch()) <=
                2);
    }

    // Runs one permission through its whole life: grant two scopes, read them back, take one away,
    // then send a request without parameters.
    void grantQueryRevoke()
    {
        // A user id above 2^53 must reach the platform exactly.
        const QString appId = "app_allmodes";
        // This is 2^53 + 1. Passed through a double it would become 9007199254740992, a different
        // user, so the value must stay an integer on its way into the JSON.
        const qint64 bigUser = 9007199254740993LL;
        QJsonObject grant = opensdk::jsonObjectFromVariantMap(
            {{"appid", appId},
             {"userid", QVariant::fromValue<qlonglong>(bigUser)},
             {"power", QStringList{"scope.userInfo", "scope.localFile"}}});
        REvavAvaNetworkManager mgr;
        bool ok = false;
        opensdk::RequestTask task = send(mgr, empowerParam(3, 4, grant), &ok);
        QVERIFY(ok);
        QVERIFY2(task.error.errorCode == 0, qPrintable(task.error.errorMsg));
        QVERIFY(sim->lastRequest()->signature.ok);
        QCOMPARE(sim->grants("9007199254740993", appId.toStdString()),
                 (std::vector<std::string>{"scope.userInfo", "scope.localFile"}));

        QJsonObject query = grant;
        // A query names the application and the user alone; the scopes are what it asks for.
        query.remove("power");
        task = send(mgr, empowerParam(2, 3, query), &ok);
        QVERIFY(ok);
        QCOMPARE(task.error.errorCode, 0);
        QCOMPARE(task.response.value("power").toStringList(),
                 (QStringList{"scope.userInfo", "scope.localFile"}));

        QJsonObject revoke = grant;
        // Revoking lists the scopes to remove and leaves the others, so one of the two remains
        // afterwards.
        revoke["power"] = QJsonArray{"scope.localFile"};
        task = send(mgr, empowerParam(4, 6, revoke), &ok);
        QVERIFY(ok);
        QCOMPARE(task.error.errorCode, 0);
        QCOMPARE(sim->lastRequest()->method, std::string("DELETE"));
        QCOMPARE(sim->grants("9007199254740993", appId.toStdString()),
                 (std::vector<std::string>{"scope.userInfo"}));

        // Empty params: no body goes out, the signature was over "{}"; the platform then
        // refuses the missing appid with a status, which is error 1000.
        task = send(mgr, empowerParam(8, 6, {}), &ok);
        QVERIFY(ok);
        const auto r = sim->lastRequest();
        // The empty body and the valid signature belong together: the server also has to sign "{}"
        // when no body arrives, or the check below would fail.
        QVERIFY(r->body.empty());
        QVERIFY2(r->signature.ok, r->signature.reason.c_str());
        QCOMPARE(task.error.errorCode, 1000);
        QVERIFY(task.error.errorMsg.startsWith("KOpenPlatAuthorize respond failed, status = 1002, "
                                               "respond = {"));
        QVERIFY(task.response.isEmpty());
    }

    void credentialOverrides()
    {
        // Values in the plug-in settings win over the host's credential service.
        {
            // The inner block ends the life of the settings object before a manager is created, so
            // the values are stored by the time the procedures read them.
            KPluginsSettings settings;
            settings.beginGroup(opensdk::pluginSettingsGroup());
            settings.setValue("openplat_accessId", "override-id");
            settings.setValue("openplat_secretKey", "override-secret");
            settings.setValue("auth_accessId", "override-cloud-id");
            settings.setValue("auth_secretKey", "override-cloud-secret");
        }
        // The simulator now accepts just the new pairs, so a valid signature proves that the
        // overriding values were used and not those of the host.
        sim->setCredentials(
            {"override-cloud-id", "override-cloud-secret", "override-id", "override-secret"});
        REvavAvaNetworkManager mgr; // procedures read credentials when created
        bool ok = false;
        send(mgr,
             empowerParam(3, 4,
                          QJsonObject{{"appid", "app_allmodes"},
                                      {"userid", 10001},
                                      {"power", QJsonArray{"scope.userInfo"}}}),
             &ok);
        QVERIFY(ok);
        QVERIFY2(sim->lastRequest()->signature.ok, sim->lastRequest()->signature.reason.c_str());
        QCOMPARE(sim->lastRequest()->header("key"), std::string("override-id"));
        opensdk::RequestParam login;
        // The login code request signs with the cloud pair, so the second override is checked as
        // well as the open-platform one.
        login.type = 5;
        login.params["appid"] = "ds_app";
        send(mgr, login, &ok);
        QVERIFY(ok);
        QVERIFY(sim->lastRequest()->signature.ok);
        {
            KPluginsSettings settings;
            // Removed again because these settings outlive the test and would make the following
            // ones sign with the wrong values.
            settings.remove(opensdk::pluginSettingsGroup());
        }
        sim->setCredentials({kCloudId, kCloudSecret, kOpenId, kOpenSecret});
    }

    // Transport failures keep the download manager's code. For an answer that is not a JSON object
    // the procedures differ: the open-platform ones report 1000, the common one reports success
    // with an empty response.
    void badInputEndsOnce_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::newRow("server down") << 11 << "down" << int(KDownloadErrorInfo::NetworkError);
        QTest::newRow("slower than time-out") << 1 << "slow" << int(KDownloadErrorInfo::Timeout);
        QTest::newRow("error status") << 1 << "status" << int(KDownloadErrorInfo::HttpError);
        QTest::newRow("dropped") << 11 << "drop" << int(KDownloadErrorInfo::NetworkError);
        QTest::newRow("not JSON, common") << 11 << "malformed" << 0;
        QTest::newRow("not JSON, open platform") << 1 << "malformed" << 1000;
        QTest::newRow("JSON array, open platform") << 0 << "array" << 1000;
        QTest::newRow("JSON array, common") << 11 << "array" << 0;
        QTest::newRow("huge") << 11 << "huge" << int(KDownloadErrorInfo::TooLarge);
    }
    void badInputEndsOnce()
    {
        QFETCH(int, type);
        QFETCH(QString, fault);
        QFETCH(int, code);
        opensdk::RequestParam p;
        p.type = type;
        p.host = base();
        p.path = "/app/empower";
        p.operation = 3;
        p.params = QJsonObject{{"appid", "app_allmodes"}, {"userid", 10001}};
        ServiceSim::Fault f;
        f.path = "/app/empower";
        if (fault == "down") {
            // Listening briefly yields a port that is free. The server closes at the end of this
            // block, so the later connection to that port finds nobody there.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            p.host = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        } else if (fault == "slow") {
            // The answer takes 2000 ms and the request allows 200, so the time-out comes first by
            // a wide margin.
            f.delayMs = 2000;
            p.options["requestTimeout"] = 200;
        } else if (fault == "status") {
            f.status = 502;
        } else if (fault == "drop") {
            f.drop = true;
        } else if (fault == "malformed") {
            f.malformed = true;
        } else if (fault == "array") {
            // A file holding a JSON array is written to the served directory and fetched like any
            // resource: well-formed JSON, but not an object.
            p.path = "/cdn/list.json";
            p.operation = 2;
            QFile list(dataDir.filePath("list.json"));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write("[{\"status\":0}]");
        } else if (fault == "huge") {
            // Below the 300 KiB of the file, and no save path is given, so the body would have to
            // stay in memory. init() restores the limit for the next row.
            KDownloadMgr::defaultInstance()->setMaxMemoryBody(64 * 1024);
            p.path = "/cdn/res.bin";
            p.operation = 2;
        }
        // Rows that cause trouble by other means leave the fault empty, and it is not registered
        // for them.
        if (f.delayMs || f.status || f.drop || f.malformed)
            sim->addFault(f);
        REvavAvaNetworkManager mgr;
        bool ok = false;
        const opensdk::RequestTask task = send(mgr, p, &ok);
        // send() has already checked that exactly one signal came, so a failure is neither lost
        // nor reported twice.
        QVERIFY(ok);
        QCOMPARE(task.error.errorCode, code);
        QVERIFY(task.response.isEmpty());
        if (code)
            QVERIFY(!task.error.errorMsg.isEmpty());
        QCOMPARE(mgr.pendingCount(), 0);
        QCOMPARE(task.type, type);
    }

    void requestTimeoutOption_data()
    {
        QTest::addColumn<QVariant>("timeout");
        QTest::addColumn<bool>("timesOut");
        // The default here is 300 ms and the answer takes 800 ms: only a value that is
        // applied and large enough lets it through.
        QTest::newRow("0: default") << QVariant(0) << true;
        QTest::newRow("negative: default") << QVariant(-5) << true;
        // 2147483648 is 2^31, one more than a signed 32-bit number can hold. It must fall back to
        // the default instead of wrapping to a negative value.
        QTest::newRow("above 32 bits: default") << QVariant(qlonglong(2147483648LL)) << true;
        QTest::newRow("1: applied") << QVariant(1) << true;
        QTest::newRow("2147483647: applied") << QVariant(qlonglong(2147483647LL)) << false;
        // A number given as text is converted and applied: 5000 ms outlasts the 800 ms answer.
        QTest::newRow("as text") << QVariant("5000") << false;
    }
    void requestTimeoutOption()
    {
        QFETCH(QVariant, timeout);
        QFETCH(bool, timesOut);
        KDownloadMgr::defaultInstance()->setDefaultTimeout(300);
        ServiceSim::Fault f;
        f.path = "/oauthapi/v2/qel2_check";
        f.delayMs = 800;
        sim->addFault(f);
        opensdk::RequestParam p;
        p.type = 11;
        p.host = base();
        p.path = "/oauthapi/v2/qel2_check";
        p.options["requestTimeout"] = timeout;
        // An option that the manager does not use must come back unchanged in the finished task.
        p.options["caller"] = "kept";
        REvavAvaNetworkManager mgr;
        bool ok = false;
        const opensdk::RequestTask task = send(mgr, p, &ok);
        QVERIFY(ok);
        QCOMPARE(task.error.errorCode, timesOut ? int(KDownloadErrorInfo::Timeout) : 0);
        QCOMPARE(task.options.value("caller").toString(), QStringLiteral("kept"));
    }

    void idsAndLateAnswers()
    {
        ExposedManager mgr;
        // Connected by name, so the signal's written signature is checked too and not just the
        // member pointer used elsewhere.
        QSignalSpy spy(&mgr, SIGNAL(requestFinished(const opensdk::RequestTask&)));
        opensdk::RequestParam p;
        p.type = 11;
        p.host = base();
        p.path = "/oauthapi/v2/qel2_check";
        const QString a = mgr.request(p), b = mgr.request(p);
        // A braced UUID has 32 hexadecimal digits, 4 hyphens and 2 braces, which makes 38
        // characters.
        QCOMPARE(a.size(), 38);
        QVERIFY(a.startsWith('{') && a.endsWith('}'));
        QVERIFY(!QUuid(a).isNull());
        QVERIFY(a != b);
        QVERIFY(QTest::qWaitFor([&] { return spy.size() == 2; }, 10000));
        // The same transfers reported again (already answered) are ignored.
        QMetaObject::invokeMethod(&mgr, "onRequestUrlSuccess", Q_ARG(TASKID, 1),
                                  Q_ARG(QString, QString()));
        QMetaObject::invokeMethod(&mgr, "onRequestUrlError", Q_ARG(TASKID, 1),
                                  Q_ARG(KDownloadErrorInfo, KDownloadErrorInfo()));
        QMetaObject::invokeMethod(&mgr, "onMultiRequestSuccess", Q_ARG(TASKID, 1),
                                  Q_ARG(QString, QString()), Q_ARG(QByteArray, "{}"));
        // The calls above run directly, as the manager lives in this thread, so an extra signal
        // would already be counted here.
        QCOMPARE(spy.size(), 2);
    }

    // Deleting the manager has to end its transfers quietly: no signal afterwards and nothing left
    // pending in the shared download manager.
    void destroyedWithRequestsInFlight()
    {
        ServiceSim::Fault f;
        f.path = "/oauthapi/v2/qel2_check";
        // Holds the answers back long enough for the manager to be deleted while they are still
        // outstanding.
        f.delayMs = 300;
        sim->addFault(f);
        int signals_ = 0;
        auto* mgr = new REvavAvaNetworkManager;
        connect(mgr, &REvavAvaNetworkManager::requestFinished, [&signals_] { ++signals_; });
        opensdk::RequestParam p;
        p.type = 11;
        p.host = base();
        p.path = "/oauthapi/v2/qel2_check";
        for (int i = 0; i < 5; ++i)
            QVERIFY(!mgr->request(p).isEmpty());
        p.type = 5;
        QVERIFY(!mgr->request(p).isEmpty());
        // At least one request must have reached the server, so the deletion really cuts into
        // running transfers.
        QVERIFY(sim->waitForRequests(1, 5000));
        delete mgr;
        // Twice the delay of the answers, so a late one would have arrived by the time the signals
        // are counted.
        QTest::qWait(600);
        QCOMPARE(signals_, 0);
        QCOMPARE(KDownloadMgr::defaultInstance()->pendingCount(), 0);
    }

    void overTlsWithTestCa()
    {
        QTemporaryDir certs;
        QVERIFY(ServiceSim::makeTestCertificates(certs.path().toStdString()));
        ServiceSim::Options options;
        options.credentials = {kCloudId, kCloudSecret, kOpenId, kOpenSecret};
        options.certFile = certs.filePath("server.pem").toStdString();
        options.keyFile = certs.filePath("server.key").toStdString();
        ServiceSim tls(options);
        QVERIFY(tls.start(0));
        // Sessions belong to the simulator that issued them, so this one needs its own sign-in and
        // the account has to be switched to it.
        const std::string sid = tls.signIn("10002", "demo10002");
        setAccount("10002", sid);
        KHostConfig::setValue("sheetapp.ini", "domains/openapi",
                              QString::fromStdString(tls.baseUrl()));
        KHostConfig::setValue("sheetapp.ini", "network/ca_file", certs.filePath("ca.pem"));
        // The download manager is told to read the settings again; otherwise the new CA file would
        // not apply to the next request. The same step follows when the file is removed.
        KDownloadMgr::defaultInstance()->reloadConfiguration();

        REvavAvaNetworkManager mgr;
        opensdk::RequestParam login;
        login.type = 5;
        login.params["appid"] = "ds_app";
        bool ok = false;
        opensdk::RequestTask task = send(mgr, login, &ok);
        QVERIFY(ok);
        QVERIFY2(task.error.errorCode == 0, qPrintable(task.error.errorMsg));
        QVERIFY(tls.lastRequest()->signature.ok);
        QVERIFY(!task.response.value("code").toString().isEmpty());

        // Without the CA the peer is not trusted: an error, never a success.
        KHostConfig::setValue("sheetapp.ini", "network/ca_file", QString());
        KDownloadMgr::defaultInstance()->reloadConfiguration();
        task = send(mgr, login, &ok);
        QVERIFY(ok);
        QCOMPARE(task.error.errorCode, int(KDownloadErrorInfo::NetworkError));
        QVERIFY(task.response.isEmpty());

        // The CA setting is already empty and reloaded at this point, so only the domain and the
        // account are left to restore.
        KHostConfig::setValue("sheetapp.ini", "domains/openapi", base());
        setAccount("10001", sessionId);
    }

    // Runs a login, a request with cookie, a grant and a failing grant with debug output on, then
    // searches the log lines and error texts for the secrets and the session.
    void noSecretInLogs()
    {
        QStringList log;
        g_log = &log;
        QLoggingCategory::setFilterRules("*.debug=true");
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

        REvavAvaNetworkManager mgr;
        QList<opensdk::RequestTask> tasks;
        bool ok = false;
        opensdk::RequestParam login;
        login.type = 5;
        login.params["appid"] = "ds_app";
        tasks << send(mgr, login, &ok);
        opensdk::RequestParam cookie;
        cookie.type = 1;
        cookie.host = base();
        cookie.path = "/app/empower";
        cookie.needAuth = true;
        // The session also travels as an ordinary parameter here, so a log of the parameters or
        // the body would give it away just like a log of the cookie.
        cookie.params["token"] = QString::fromStdString(sessionId);
        tasks << send(mgr, cookie, &ok);
        tasks << send(
            mgr, empowerParam(3, 4, QJsonObject{{"appid", "app_allmodes"}, {"userid", 1}}), &ok);
        // Registered after the first three requests, so those succeed or fail by themselves and
        // just the last one meets the status 500.
        ServiceSim::Fault f;
        f.path = "/app/empower";
        f.status = 500;
        sim->addFault(f);
        tasks << send(mgr, empowerParam(3, 4, QJsonObject{{"appid", "app_allmodes"}}), &ok);

        // The handler is restored before the first check. A failing check would leave the function
        // while g_log still pointed to the local list.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        g_log = nullptr;
        // An empty log would contain no secret either, so the test first makes sure that messages
        // were captured.
        QVERIFY2(log.join('\n').contains("kdownload"), "the download manager logged nothing");
        for (const QString& line : qAsConst(log)) {
            for (const QString& secret :
                 {QString(kCloudSecret), QString(kOpenSecret), QString::fromStdString(sessionId),
                  QStringLiteral("qel_sid")})
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
        // Nor in the error texts callers may show.
        QCOMPARE(tasks.size(), 4);
        QCOMPARE(tasks.last().error.errorCode, int(KDownloadErrorInfo::HttpError));
        for (const opensdk::RequestTask& task : qAsConst(tasks)) {
            // Message and detail are joined so that one search covers both texts a caller could
            // display.
            const QString texts = task.error.errorMsg + task.error.detail;
            for (const QString& secret :
                 {QString(kCloudSecret), QString(kOpenSecret), QString::fromStdString(sessionId)})
                QVERIFY2(!texts.contains(secret), qPrintable(texts));
        }
    }
};

// The procedures reach the account SDK and the domain table through the host's
// application object.
int main(int argc, char** argv)
{
    KCoreApplication app(argc, argv);
    TestNetwork test;
    // The test object is created after the application and destroyed before it, simulator
    // included. The exit status is the number of failed tests.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_network.moc"
