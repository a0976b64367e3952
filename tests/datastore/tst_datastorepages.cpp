// The data-store methods of "OpenPlatform" called by a real page against the simulator:
// each request as the service expects it, the answers, the failures, calls the page
// object drops, a refused permission, overlapping calls and a page gone before its
// answer.

#include "../browser/kbrowsertestmain.h"
#include "kanswerpage.h"
#include "kjsbridgepage.h"
#include "kjsextensionfactory.h"

#include "core/kmachineidentity.h"
#include "datastore/kdatastoreapiimpl.h"
#include "kaccountsdk.h"
#include "kapplication.h"
#include "khostconfig.h"
#include "kmainwindow.h"
#include "kpluginssettings.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "opensdk/network/revavavanetworkmanager.h"
#include "scripthost/kauthapiimpl.h"
#include "scripthost/kxjstemplatebrowserwidget.h"
#include "servicemanager/kservicemanager.h"
#include "servicesim.h"
#include "simdata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>

#include <json/reader.h>
#include <json/writer.h>

using namespace tmplhost;

namespace
{

const char kAppId[] = "AK31415926BDFHJM";
const char kVersion[] = "12.1.0.99";
const char kUser[] = "10001";

kacctoutsdk::KAccount* account()
{
    return kacctoutsdk::KAccountSdkProxy::instance()->getAccount(QStringLiteral("revavava"));
}

// An empty session id still leaves a signed-in user with an id, which is the state
// cookieWithoutSession needs. The shared account is changed in place, so a test that signs in
// differently has to sign back in with m_session.
void signIn(const QString& sessionId)
{
    kacctoutsdk::KLoginInfo info;
    info.userId = kUser;
    info.sessionId = sessionId;
    info.nickname = QStringLiteral("Lin Yue");
    info.loginType = 1;
    kacctoutsdk::KUserInfo user;
    user.userId = kUser;
    user.displayName = info.nickname;
    account()->setAccount(info, user);
}

Json::Value json(const std::string& text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// An empty indentation puts the value on one line, and jsoncpp keeps object keys sorted. Two equal
// bodies therefore give the same text whatever order their keys were sent in, and a mismatch
// prints both.
QString compact(const Json::Value& v)
{
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return QString::fromStdString(Json::writeString(b, v));
}

} // namespace

class TestDataStorePages : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ServiceSim> m_sim;
    std::string m_session;
    KxMainWindow* m_window = nullptr;
    KServiceManager* m_manager = nullptr;
    KxJsTemplateBrowserWidget* m_page = nullptr;

    // Looked up on each use because two tests delete m_page and load another. A stored pointer
    // would dangle after that.
    QWebEnginePage* page() const { return m_page->page(); }

    KxJsTemplateBrowserWidget* loadPage()
    {
        return pagefakes::loadAnswerPage(m_manager, m_window,
                                         m_dir.filePath(QStringLiteral("ds.html")));
    }

    // Runs a call on the page and waits for count answers; the answers' texts by tag.
    QList<QPair<QString, QString>> answers(int count, int timeoutMs = 10000)
    {
        // A timeout just warns. The list is still read, so the caller's own check of its size
        // reports how many answers really came.
        if (count > 0 &&
            !waitForScript(page(), QStringLiteral("answers.length >= %1").arg(count), timeoutMs))
            qWarning("answers missing");
        // The extra wait gives an unwanted second answer time to show up. With a count of 0 there
        // is no event to wait for, so the longer 300 ms stand in for it.
        settle(count > 0 ? 50 : 300);
        // A list and not a map, so two answers with the same tag both count and a callback called
        // twice is noticed.
        QList<QPair<QString, QString>> out;
        const QJsonArray list =
            QJsonDocument::fromJson(
                runScript(page(), "JSON.stringify(answers)").toString().toUtf8())
                .array();
        for (const QJsonValue& v : list)
            out.append({v["tag"].toString(), v["text"].toString()});
        return out;
    }
    // Expects the page's array to be empty beforehand: init() sees to that for a test's first
    // call, and a test making several calls clears it in between. Any other number than one
    // returns a text such as "<0 answers>", which is not JSON and so fails the caller's
    // comparison.
    QString onlyAnswer(const QString& script, int timeoutMs = 10000)
    {
        runScript(page(), script);
        const auto list = answers(1, timeoutMs);
        if (list.size() != 1)
            return QStringLiteral("<%1 answers>").arg(list.size());
        return list.first().second;
    }
    // The outer "code" says whether the call was let through, and "result" is used only when it is
    // 0. The answer {"code":1005,"result":{}} gives a null value, whose "error_code" reads as an
    // empty text and never equals SUCCESS.
    static Json::Value resultOf(const QString& answer)
    {
        const Json::Value v = json(answer.toStdString());
        return v["code"].asInt() == 0 ? v["result"] : Json::Value();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ServiceSim::Options options;
        // The same four texts are written to the host configuration below. The two sides must
        // agree, so change them together.
        options.credentials = {"test-cloud-id", "test-cloud-secret", "test-open-id",
                               "test-open-secret"};
        m_sim = std::make_unique<ServiceSim>(options);
        QVERIFY(m_sim->start(0));
        const QString base = QString::fromStdString(m_sim->baseUrl());
        KHostConfig::setValue("sheetapp.ini", "installation/version", kVersion);
        KHostConfig::setValue("sheetapp.ini", "credentials/account_access_id", "test-cloud-id");
        KHostConfig::setValue("sheetapp.ini", "credentials/account_secret_key",
                              "test-cloud-secret");
        KHostConfig::setValue("sheetapp.ini", "credentials/openplat_access_id", "test-open-id");
        KHostConfig::setValue("sheetapp.ini", "credentials/openplat_secret_key",
                              "test-open-secret");
        KHostConfig::setValue("sheetapp.ini", "domains/openapi", base);
        KHostConfig::setValue("sheetapp.ini", "domains/openmob", base);
        {
            KPluginsSettings settings;
            // The trailing slash is deliberate: requests() compares exact paths such as
            // "/user/v1/is_login", so a doubled slash from joining address and path would fail
            // there.
            settings.setValue("tmplhostopts/datastore_url", base + "/");
        }
        m_session = m_sim->signIn(kUser, "demo10001");
        QVERIFY(!m_session.empty());
        m_sim->setGrants(kUser, kAppId, {"scope.userInfo"});

        // The factory is registered before the window and the page are created, because the page
        // gets its OpenPlatform object through it. The typeof check at the end confirms that the
        // object arrived.
        KxApplication::setJsExtentionFactory(KJsExtentionFactory::instance());
        m_manager = KServiceManager::instance();
        m_window = KxApplication::instance()->createMainWindow();
        QVERIFY(m_window);
        signIn(QString::fromStdString(m_session));
        // Requests started by the sign-in are let finish first, so that the local grant is set
        // with none outstanding.
        QTRY_COMPARE(m_manager->authApi()->authManager()->networkManager()->pendingCount(), 0);
        m_manager->authApi()->authManager()->setLocalAuth(kUser, "scope.userInfo", 1);
        m_page = loadPage();
        QVERIFY(m_page);
        QCOMPARE(runScript(page(), "typeof OpenPlatform.SearchDataStore").toString(),
                 QStringLiteral("function"));
    }
    // Qt Test runs this before each data row too. A failed check returns from its test at once and
    // skips the cleanup there, so faults are cleared here as well.
    void init()
    {
        QVERIFY(runScript(page(), "answers = []; true").toBool());
        m_sim->clearFaults();
        m_sim->clearRequests();
    }
    void cleanupTestCase()
    {
        // The page and window go while the simulator still runs, so closing them does not meet a
        // dead server.
        pagefakes::closeAnswerPage(m_page, m_window);
        m_sim->stop();
    }

    // Path, query, headers and body of each method as the service reads them.
    void requests_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query"); // raw; GET only
        QTest::addColumn<QString>("body");  // JSON the body must equal; POST only

        // The three common fields travel in the query of a GET and in the JSON body of a POST. The
        // body lambda puts them in front of a row's own fields, so a row lists just what is
        // particular to its call.
        const QString q = QStringLiteral("platform=pc&source=zivivad&version=%1").arg(kVersion);
        const QString common =
            QStringLiteral(R"("platform":"pc","source":"zivivad","version":"%1")").arg(kVersion);
        auto body = [&common](const QString& rest) { return "{" + common + "," + rest + "}"; };
        // The value depends on the machine, so the expected text is taken at run time and cannot
        // be written into the table.
        const QString machine = machineCode();

        QTest::newRow("is login") << "OpenPlatform.IsDataStoreLogined(cb('a'))"
                                  << "/user/v1/is_login" << QString()
                                  << body(QStringLiteral(R"("app_id":"%1")").arg(kAppId));
        QTest::newRow("login")
            << "OpenPlatform.LoginDataStore('lc-1', cb('a'))"
            << "/user/v1/login" << QString()
            << body(QStringLiteral(R"("login_code":"lc-1","machine_code":"%1")").arg(machine));
        QTest::newRow("funcs, no name") << "OpenPlatform.GetDataStoreFuncs('', cb('a'))"
                                        << "/data/v1/qel_funcs" << q << QString();
        QTest::newRow("funcs, plain name")
            << "OpenPlatform.GetDataStoreFuncs('close', cb('a'))"
            << "/data/v1/qel_funcs" << q + "&name=close" << QString();
        // Characters with a meaning in a query must be escaped, or the name would be split: &
        // becomes %26, a space %20, # %23, + %2B and = %3D.
        QTest::newRow("funcs, name with & # + =")
            << "OpenPlatform.GetDataStoreFuncs('p&e #1+x=2', cb('a'))"
            << "/data/v1/qel_funcs" << q + "&name=p%26e%20%231%2Bx%3D2" << QString();
        // The keyword is percent-encoded even inside the JSON body. The first letter is the UTF-8
        // bytes E6 B5 A6 and so becomes %E6%B5%A6, the space becomes %20, and ~ stays as it is.
        QTest::newRow("search")
            << "OpenPlatform.SearchDataStore('浦江 bank~', 'stock', 2, 5, cb('a'))"
            << "/search/v1/qel_search" << QString()
            << body(
                   R"("keyword":"%E6%B5%A6%E6%B1%9F%20bank~","search_type":"stock","page_no":2,"page_size":5)");
        // Page numbers given as texts are sent as JSON numbers, with surrounding spaces ignored: '
        // 40 ' becomes 40.
        QTest::newRow("search, numbers as texts")
            << "OpenPlatform.SearchDataStore('600000', '', '3', ' 40 ', cb('a'))"
            << "/search/v1/qel_search" << QString()
            << body(R"("keyword":"600000","search_type":"","page_no":3,"page_size":40)");
        // A fraction is cut and not rounded, so 2.9 becomes 2, and a text that is no number
        // becomes 0. The call is still sent. The keyword shows that dot, hyphen and underscore are
        // not escaped.
        QTest::newRow("search, fractions and junk")
            << "OpenPlatform.SearchDataStore('a.b-c_d', 'all', 2.9, 'ten', cb('a'))"
            << "/search/v1/qel_search" << QString()
            << body(R"("keyword":"a.b-c_d","search_type":"all","page_no":2,"page_size":0)");
        // An empty id is still sent as "pid=", unlike the functions list, which leaves "name" out
        // when it is empty.
        QTest::newRow("privilege, empty id")
            << "OpenPlatform.GetDataStorePrivilegeInfo('', cb('a'))"
            << "/auth/v1/user_privilege_info" << q + "&pid=" << QString();
        QTest::newRow("privilege, id with &")
            << "OpenPlatform.GetDataStorePrivilegeInfo('qel_basic&pid=x', cb('a'))"
            << "/auth/v1/user_privilege_info" << q + "&pid=qel_basic%26pid%3Dx" << QString();
        QTest::newRow("values")
            << "OpenPlatform.GetDataStoreFuncsData('stock', '600000.SH', 'close,open', cb('a'))"
            << "/auth/v1/qel_notime_data_auth" << QString()
            << body(R"("entity_type":"stock","wind_code":"600000.SH","funcs":"close,open")");
        QTest::newRow("values by time")
            << "OpenPlatform.GetDataStoreFuncsDataByTime('stock', '600000.SH', 'close', "
               "'2026-01-05', '2026-02-27', cb('a'))"
            << "/auth/v1/qel_time_data_auth" << QString()
            << body(
                   R"("entity_type":"stock","wind_code":"600000.SH","funcs":"close","start_date":"2026-01-05","end_date":"2026-02-27")");
    }
    void requests()
    {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, body);
        const Json::Value result = resultOf(onlyAnswer(call));
        QCOMPARE(QString::fromStdString(result["error_code"].asString()),
                 QStringLiteral("SUCCESS"));
        QVERIFY(result["data"].isObject());

        const auto all = m_sim->requests();
        // The log was emptied by init(), so a size of 1 also rules out a repeated or additional
        // request by the client.
        QCOMPARE(all.size(), size_t(1));
        const ServiceSim::LoggedRequest& r = all.front();
        QCOMPARE(QString::fromStdString(r.path), path);
        QCOMPARE(QString::fromStdString(r.header("Cookie")),
                 QString::fromStdString("qel_sid=" + m_session));
        // Every call but the functions list names the JSON type, the privilege GET too.
        if (path == QLatin1String("/data/v1/qel_funcs"))
            QVERIFY(!r.hasHeader("Content-Type"));
        else
            QCOMPARE(QString::fromStdString(r.header("Content-Type")),
                     QStringLiteral("application/json; charset=utf-8"));
        // An empty body column marks a GET row. The query is compared raw, so both the escaping
        // and the order of the parameters count.
        if (body.isEmpty()) {
            QCOMPARE(QString::fromStdString(r.method), QStringLiteral("GET"));
            QCOMPARE(QString::fromStdString(r.query), query);
            QVERIFY(r.body.empty());
        } else {
            QCOMPARE(QString::fromStdString(r.method), QStringLiteral("POST"));
            QVERIFY(r.query.empty());
            // Equal as jsoncpp values: "page_no" 2 and "2" differ, and so do extra keys.
            Json::Value sent;
            QVERIFY(Json::Reader().parse(r.body, sent));
            QCOMPARE(compact(sent), compact(json(body.toStdString())));
            QVERIFY(sent == json(body.toStdString()));
        }
    }

    // A session-less sign-in still sends the cookie, with nothing behind "=".
    void cookieWithoutSession()
    {
        // The usual session is restored right after the answer, before any check. A failing check
        // returns from the test, and the later tests would otherwise run without a session.
        signIn(QString());
        const Json::Value result = resultOf(onlyAnswer("OpenPlatform.IsDataStoreLogined(cb('a'))"));
        signIn(QString::fromStdString(m_session));
        // The value is compared as text because asBool() would also read a missing value as false.
        // As text a missing value is "null" and fails.
        QCOMPARE(
            QString::fromStdString(result["data"]["data"]["is_login"].toStyledString()).trimmed(),
            QStringLiteral("false"));
        const auto r = m_sim->lastRequest("/user/v1/is_login");
        QVERIFY(r);
        QVERIFY(r->hasHeader("Cookie"));
        QCOMPARE(QString::fromStdString(r->header("Cookie")), QStringLiteral("qel_sid="));
    }

    // Login with a code the platform issued for this session, then the store's data.
    void loginThenData()
    {
        const std::string code = m_sim->issueLoginCode(m_session, kAppId);
        QVERIFY(!code.empty());
        Json::Value r =
            resultOf(onlyAnswer(QStringLiteral("OpenPlatform.LoginDataStore('%1', cb('a'))")
                                    .arg(QString::fromStdString(code))));
        QCOMPARE(QString::fromStdString(r["error_code"].asString()), QStringLiteral("SUCCESS"));
        QCOMPARE(r["data"]["code"].asInt(), 0);
        QCOMPARE(QString::fromStdString(r["data"]["data"]["user_id"].asString()), QString(kUser));
        // The simulator's own record is checked too, which shows that the login was tied to this
        // session and not just reported as a success.
        QCOMPARE(m_sim->dataStoreUser(m_session), std::string(kUser));

        QVERIFY(runScript(page(), "answers = []; true").toBool());
        r = resultOf(onlyAnswer("OpenPlatform.IsDataStoreLogined(cb('a'))"));
        QVERIFY(r["data"]["data"]["is_login"].asBool());

        QVERIFY(runScript(page(), "answers = []; true").toBool());
        r = resultOf(onlyAnswer(
            "OpenPlatform.GetDataStoreFuncsDataByTime('stock', '600000.SH', 'close', '2025-01-01', "
            "'2025-03-31', cb('a'))"));
        QCOMPARE(r["data"]["code"].asInt(), 0);
        const Json::Value& rows = r["data"]["data"]["rows"];
        // The first quarter of a year has well over 20 trading days, so this tells a real series
        // from an empty or cut one without fixing the exact number.
        QVERIFY(rows.size() > 20);
        QVERIFY(rows[0]["close"].isDouble());

        // A used code: the service's refusal travels inside "data".
        QVERIFY(runScript(page(), "answers = []; true").toBool());
        r = resultOf(onlyAnswer(QStringLiteral("OpenPlatform.LoginDataStore('%1', cb('a'))")
                                    .arg(QString::fromStdString(code))));
        // "error_code" speaks for the transport and the parsing, while the service's own verdict
        // is the "code" inside "data". A refused login is thus SUCCESS outside and 1001 inside.
        QCOMPARE(QString::fromStdString(r["error_code"].asString()), QStringLiteral("SUCCESS"));
        QCOMPARE(r["data"]["code"].asInt(), 1001);
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("errorCode");
        // A status of 0 leaves the simulator's normal status in place, so each row switches on a
        // single fault. The last row's 16500 ms lie 1.5 seconds beyond the 15-second limit named
        // in the row.
        QTest::newRow("error status") << 500 << false << false << 0 << "NETWORK_ERROR";
        QTest::newRow("dropped") << 0 << true << false << 0 << "NETWORK_ERROR";
        QTest::newRow("not JSON") << 0 << false << true << 0 << "INVALID_JSON";
        QTest::newRow("past 15 s") << 0 << false << false << 16500 << "NETWORK_TIMEOUT";
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(bool, malformed);
        QFETCH(int, delayMs);
        QFETCH(QString, errorCode);
        ServiceSim::Fault fault;
        fault.path = "/search/v1/qel_search";
        fault.status = status;
        fault.drop = drop;
        fault.malformed = malformed;
        fault.delayMs = delayMs;
        m_sim->addFault(fault);
        // The 20-second wait has to exceed the client's 15-second limit, or the page would give up
        // before the timeout answer came.
        const QString text =
            onlyAnswer("OpenPlatform.SearchDataStore('600000', 'stock', 1, 10, cb('a'))", 20000);
        const Json::Value answer = json(text.toStdString());
        // These failures keep the outer code at 0 and are told apart by "error_code", with "data"
        // null. A non-zero outer code is what a refused permission gives.
        QCOMPARE(answer["code"].asInt(), 0);
        QCOMPARE(QString::fromStdString(answer["result"]["error_code"].asString()), errorCode);
        QVERIFY(answer["result"]["data"].isNull());
        // A failed call must also leave the pending list, however it failed.
        QCOMPARE(m_manager->dataStoreApi()->pendingCount(), 0);
    }

    // A keyword of 50000 letters goes out whole, encoded; a reply of several megabytes
    // comes back whole.
    void hugeKeywordAndReply()
    {
        ServiceSim::Fault big;
        big.path = "/search/v1/qel_search";
        big.replaceBody = true;
        // 3 << 20 is 3145728 letters in a single string, so its length alone shows whether
        // anything was lost on the way.
        big.body = "{\"code\":0,\"data\":[\"" + std::string(3 << 20, 'x') + "\"]}";
        m_sim->addFault(big);
        // The callback parses the answer in the page and stores just the length and the error
        // code, so the megabytes need not be carried back again through runScript.
        runScript(page(), "OpenPlatform.SearchDataStore('\u6d66'.repeat(50000), 'all', 1, 10, "
                          "function (t) { var r = JSON.parse(t).result; answers.push({tag: "
                          "r.error_code, text: String(r.data.data[0].length)}); }); true");
        const auto list = answers(1, 20000);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().first, QStringLiteral("SUCCESS"));
        QCOMPARE(list.first().second, QString::number(3 << 20));
        const auto r = m_sim->lastRequest("/search/v1/qel_search");
        QVERIFY(r);
        Json::Value sent;
        QVERIFY(Json::Reader().parse(r->body, sent));
        // One letter is three UTF-8 bytes and each byte takes three characters once escaped, so
        // 50000 letters give 450000 characters. The first 18 of them are two whole letters.
        QCOMPARE(sent["keyword"].asString().size(), size_t(50000 * 9));
        QCOMPARE(sent["keyword"].asString().substr(0, 18), std::string("%E6%B5%A6%E6%B5%A6"));
    }

    // Short calls and callbacks that are not functions: no answer, no request.
    void droppedCalls()
    {
        // Three kinds of call are covered: too few arguments, a last argument that is not a
        // function, and a function or undefined where a text is expected. In the last kind a valid
        // callback at the end does not save the call.
        const QStringList calls = {
            "OpenPlatform.IsDataStoreLogined()",
            "OpenPlatform.IsDataStoreLogined('x')",
            "OpenPlatform.LoginDataStore(cb('a'))",
            "OpenPlatform.LoginDataStore('c', {})",
            "OpenPlatform.GetDataStoreFuncs(cb('a'))",
            "OpenPlatform.GetDataStoreFuncs('', null)",
            "OpenPlatform.SearchDataStore('k', 'stock', 1, cb('a'))",
            "OpenPlatform.SearchDataStore('k', 'stock', 1, 10, 'cb')",
            "OpenPlatform.SearchDataStore(cb('a'), 'stock', 1, 10, cb('a'))",
            "OpenPlatform.GetDataStorePrivilegeInfo(cb('a'))",
            "OpenPlatform.GetDataStorePrivilegeInfo(undefined, cb('a'))",
            "OpenPlatform.GetDataStoreFuncsData('stock', '600000.SH', cb('a'))",
            "OpenPlatform.GetDataStoreFuncsData('stock', '600000.SH', 'close', 7)",
            "OpenPlatform.GetDataStoreFuncsDataByTime('stock', '600000.SH', 'close', '2026-01-05', "
            "cb('a'))",
            "OpenPlatform.GetDataStoreFuncsDataByTime('stock', '600000.SH', 'close', '2026-01-05', "
            "'2026-02-01', [])",
        };
        // The test does not mind whether a bad call throws or returns quietly. The catch keeps a
        // thrown error from ending the script.
        for (const QString& c : calls)
            runScript(page(), "try { " + c + "; } catch (e) {} true");
        QCOMPARE(answers(0).size(), 0);
        QVERIFY(m_sim->requests().empty());
    }

    // Refused: {"code":1005,"result":{}} at once and nothing sent.
    void refusedPermission()
    {
        auto* auth = m_manager->authApi()->authManager();
        auth->setLocalAuth(kUser, "scope.userInfo", 0);
        auto* timer = new QTimer(this);
        timer->setInterval(10);
        int rejected = 0;
        connect(timer, &QTimer::timeout, this, [&rejected, timer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->text() == QLatin1String("Reject") && b->isVisible()) {
                    ++rejected;
                    b->click();
                    return;
                }
        });
        timer->start();
        const QString text = onlyAnswer("OpenPlatform.GetDataStoreFuncs('close', cb('a'))");
        timer->stop();
        delete timer;
        auth->setLocalAuth(kUser, "scope.userInfo", 1);
        QCOMPARE(text, QStringLiteral(R"({"code":1005,"result":{}})"));
        QCOMPARE(rejected, 1);
        settle(100);
        // Only the grant service; a search of an earlier test was once seen arriving here
        // on a loaded machine, and this call sends no search.
        for (const auto& r : m_sim->requests())
            QVERIFY2(r.path.rfind("/app/", 0) == 0 || r.path == "/search/v1/qel_search",
                     r.path.c_str());
        QVERIFY(m_sim->requests("/data/v1/qel_funcs").empty());
    }

    // Two calls in flight at once: each answer reaches its own callback, once.
    void overlappingCalls()
    {
        // The delay holds the first search open until the second has been sent. The pending count
        // of 2 below confirms that they really overlap.
        ServiceSim::Fault slow;
        slow.path = "/search/v1/qel_search";
        slow.delayMs = 300;
        m_sim->addFault(slow);
        runScript(page(), "OpenPlatform.SearchDataStore('600000', 'stock', 1, 10, cb('a'));"
                          "OpenPlatform.SearchDataStore('000001', 'stock', 1, 10, cb('b')); true");
        QTRY_COMPARE(m_manager->dataStoreApi()->pendingCount(), 2);
        const auto list = answers(2);
        QCOMPARE(list.size(), 2);
        // Keyed by tag because the order in which the two answers arrive is not part of what is
        // tested. Different codes are searched for, so swapped answers would show up as 000001.SZ
        // under "a".
        QMap<QString, QString> codes;
        for (const auto& a : list) {
            const Json::Value r = resultOf(a.second);
            QCOMPARE(QString::fromStdString(r["error_code"].asString()), QStringLiteral("SUCCESS"));
            codes.insert(a.first, QString::fromStdString(
                                      r["data"]["data"]["items"][0]["wind_code"].asString()));
        }
        QCOMPARE(codes.value("a"), QStringLiteral("600000.SH"));
        QCOMPARE(codes.value("b"), QStringLiteral("000001.SZ"));
    }

    // Calls whose page navigates away before the answer: harmless, and nothing kept.
    void answerAfterPageWent()
    {
        ServiceSim::Fault slow;
        slow.path = "/data/v1/qel_funcs";
        slow.delayMs = 400;
        m_sim->addFault(slow);
        runScript(page(), "OpenPlatform.GetDataStoreFuncs('', cb('a')); true");
        // The page must not leave until the call is pending, or the test would pass without an
        // answer ever being due.
        QTRY_COMPARE(m_manager->dataStoreApi()->pendingCount(), 1);
        page()->load(QUrl("about:blank"));
        // The limit is far above the 400 ms delay, so the count reaches 0 whether the call ends
        // with its reply or earlier.
        QTRY_COMPARE_WITH_TIMEOUT(m_manager->dataStoreApi()->pendingCount(), 0, 5000);
        settle(100);
        // Back to the test page for the rest.
        delete m_page;
        m_page = loadPage();
        QVERIFY(m_page);
        // The new page has made no call yet, so any callback still alive would belong to the page
        // that went.
        QTRY_COMPARE(KJsBridgePage::liveCallbackCount(), 0);
    }

    // The sample page as a user opens it in a pane: it gets a login code from the
    // platform, logs in to the data store with it and shows the simulator's values.
    void samplePageShowsValues()
    {
        // A new session of the same user: no data-store login yet.
        const std::string session = m_sim->signIn(kUser, "demo10001");
        signIn(QString::fromStdString(session));
        // The spy is set up before the address is given, so a quick load cannot finish unnoticed.
        QSignalSpy loaded(m_page, &KxJsapiBrowserWidget::loadFinished);
        QUrl url = QUrl::fromLocalFile(TMPLHOST_SOURCE_DIR "/samples/pages/datastore.html");
        url.setQuery(QStringLiteral("pane=1"));
        // Given to the widget, as a pane is: a local page has the object in the folder
        // of the address its widget was given only.
        m_page->setUrl(url.toString(QUrl::FullyEncoded));
        QVERIFY(loaded.wait(15000));
        const bool shown =
            waitForScript(page(), "document.querySelectorAll('#rows tr').length > 0", 20000);
        // Read before the check, so that a failure prints what the page itself says in its status
        // line.
        const QString status =
            runScript(page(), "document.getElementById('status').textContent").toString();
        QVERIFY2(shown, qPrintable(status));
        QCOMPARE(runScript(page(), "document.getElementById('status').className").toString(),
                 QString());
        QCOMPARE(m_sim->dataStoreUser(session), std::string(kUser));
        // One login request for the whole visit: the page neither repeats the login nor shows
        // values without it.
        QCOMPARE(m_sim->requests("/user/v1/login").size(), size_t(1));

        // Newest day first: the table's first row is the simulator's 2025-12-31.
        const simdata::Security* security = simdata::findSecurity("600000.SH");
        QVERIFY(security);
        const std::vector<std::string>& days = simdata::tradingDays();
        // Dates written as year, month and day sort as text in time order, so plain string
        // comparison picks the range, both ends included. Each match adds 1, and the table must
        // have as many rows.
        int inRange = 0;
        for (const std::string& d : days)
            inRange += d >= "2025-10-01" && d <= "2025-12-31";
        QCOMPARE(runScript(page(), "document.querySelectorAll('#rows tr').length").toInt(),
                 inRange);
        const int last = int(std::find(days.begin(), days.end(), "2025-12-31") - days.begin());
        // std::find gives the end when the day is missing, and last would then equal the number of
        // days. It is checked before it is used as an index.
        QVERIFY(last < int(days.size()));
        const double close =
            simdata::valueOf(*security, *simdata::findFunction("close"), last).asDouble();
        // The first row's cells are joined with bars and just the first two are kept, so further
        // columns do not matter. A close of 10.5 would be expected as "12-31|10.50".
        QCOMPARE(runScript(page(), "[].map.call(document.querySelectorAll('#rows tr')[0].cells, "
                                   "function (c) { return c.textContent; }).join('|')")
                     .toString()
                     .section(QLatin1Char('|'), 0, 1),
                 QStringLiteral("12-31|%1").arg(close, 0, 'f', 2));
        QCOMPARE(runScript(page(), "document.getElementById('title').textContent").toString(),
                 QString::fromStdString(security->name + " (600000.SH)"));

        // Signing in comes before loading, so the fresh page starts with the shared session again
        // and not with the one made for the sample.
        signIn(QString::fromStdString(m_session));
        delete m_page;
        m_page = loadPage();
        QVERIFY(m_page);
    }
};

TMPLHOST_BROWSER_TEST_MAIN(TestDataStorePages, KxApplication)
#include "tst_datastorepages.moc"
