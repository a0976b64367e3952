// The account and platform methods of "OpenPlatform" in-process, through the page
// object's dispatch: immediate answers, the user profile with a login code from the
// simulator, and each call answered once on its own callback.

#include "authtestsupport.h"
#include "kaccountservice.h"
#include "kapplication.h"
#include "kappskin.h"
#include "kmainwindow.h"
#include "kpagecallfakes.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "opensdk/network/revavavanetworkmanager.h"
#include "scripthost/kauthapiimpl.h"
#include "scripthost/kcomobject.h"
#include "scripthost/kopenjsapi.h"
#include "servicemanager/kservicemanager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>

using namespace authtest;
using namespace pagefakes;
using namespace tmplhost;

namespace
{

// Takes the answer a method gives before it returns. The count is kept apart from the value, so a
// test can tell no answer, one answer and a repeated one from each other.
class Sink final : public IKJsResultSink
{
public:
    void setResult(VARIANT* v) override
    {
        ++count;
        value = *v;
    }
    VARIANT value{};
    int count = 0;
};

// Not emptied between tests: cleanupTestCase() searches the whole run, since a code is added to
// g_codes only after the call that fetched it.
QStringList g_log;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_log.append(text);
}
// Every login code a page got: none may show in a log line.
QStringList g_codes;

// Compared as text, so the order of the keys and the missing spaces count too.
const char* kEmptyUser = R"({"login_code":"","userInfo":{"gender":"","nickname":"","picUrl":""}})";

} // namespace

class TestAuthApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServiceSim> sim;
    // Issued once by the simulator in initTestCase() and put into the account by each
    // signInAtSim(), so the tests share one session.
    std::string sessionId;
    KxMainWindow* window = nullptr;
    // Both page objects are reference counted, so cleanupTestCase() releases them and does not
    // delete them.
    KComObject<KOpenJSApi>* page = nullptr;
    KComObject<KOpenJSApi>* otherPage = nullptr;

    KAuthApiImpl* api() const { return KServiceManager::instance()->authApi(); }
    static void call(IJSExtentionObjectHandler* p, int id, RecordingCallback* cb,
                     Sink* sink = nullptr)
    {
        std::vector<VARIANT> values;
        if (cb)
            values.push_back(unknownOf(cb));
        CallArgs args(values);
        Sink local;
        QCOMPARE(p->invoke(nullptr, id, nullptr, &args, sink ? sink : &local, nullptr), S_OK);
    }
    void signInAtSim()
    {
        signIn("10001", QString::fromStdString(sessionId), "Lin Yue");
        // The manager's grant query must not race the test's own requests.
        QTRY_COMPARE(api()->authManager()->networkManager()->pendingCount(), 0);
    }
    void grantUserInfo(bool granted)
    {
        api()->authManager()->setLocalAuth("10001", "scope.userInfo", granted ? 1 : 0);
    }

private slots:
    void initTestCase()
    {
        // Registered so that the type can travel in queued signals.
        qRegisterMetaType<opensdk::RequestTask>();
        KHostConfig::setValue("sheetapp.ini", "installation/channel", "chan-7");
        KHostConfig::setValue("sheetapp.ini", "installation/version", "12.1.0.99");
        KHostConfig::setValue("sheetapp.ini", "installation/device_key", "dev-key-1");
        sim = startSim();
        QVERIFY(sim);
        sessionId = sim->signIn("10001", "demo10001");
        // The window comes before the check of api() and before the page objects, which need the
        // plug-in to be running.
        window = KxApplication::instance()->createMainWindow();
        // Page objects take the API objects of the running plug-in.
        QVERIFY(api());
        page = KComObject<KOpenJSApi>::create();
        otherPage = KComObject<KOpenJSApi>::create();
        QVERIFY(page && otherPage);
        qInstallMessageHandler(captureMessage);
    }
    void init()
    {
        signOut();
        sim->clearFaults();
        sim->clearRequests();
        // The dark row of systemInfo() changes the skin for the whole process, so it is put back
        // here.
        KApplication::skin()->setCurSkinName(QStringLiteral("classic"));
    }
    void cleanupTestCase()
    {
        // Capturing stops first, so the list does not grow while it is searched.
        qInstallMessageHandler(nullptr);
        g_codes << QString::fromStdString(sessionId);
        for (const QString& line : qAsConst(g_log))
            for (const QString& secret : qAsConst(g_codes))
                QVERIFY2(secret.isEmpty() || !line.contains(secret), qPrintable(line));
        // The pages use the plug-in's API objects, so they are released before the manager is
        // destroyed. The short wait at the end lets events still queued run while the application
        // exists.
        page->Release();
        otherPage->Release();
        delete window;
        KServiceManager::destroyInstance();
        QTest::qWait(10);
    }

    void systemInfo_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "classic"
                               << "light";
        QTest::newRow("dark") << "midnight_dark"
                              << "dark";
    }
    void systemInfo()
    {
        QFETCH(QString, skin);
        QFETCH(QString, theme);
        QVERIFY(KApplication::skin()->setCurSkinName(skin));
        RecordingCallback cb;
        call(page, 7, &cb);
        QCOMPARE(cb.calls.size(), 1);
        QCOMPARE(cb.calls[0], QStringLiteral(R"({"code":0,"data":{"channel":"chan-7",)"
                                             R"("deviceKey":"dev-key-1","platform":"PC",)"
                                             R"("theme":"%1","version":"12.1.0.99"}})")
                                  .arg(theme));
        // Only the test's own reference is left; a higher count would mean the callback was kept
        // after its answer.
        QCOMPARE(cb.refs.load(), ULONG(1));
    }

    void isLoginIsImmediate()
    {
        // The signed-out case has to come first, because init() signs out only before the whole
        // test and not between the two rounds.
        for (bool in : {false, true}) {
            if (in)
                signIn("10002", QString(), "Chen Hao");
            Sink sink;
            call(page, 1, nullptr, &sink);
            QCOMPARE(sink.count, 1);
            // The type is checked along with the value, since VARIANT_TRUE is -1 and not 1.
            QCOMPARE(sink.value.vt, VARTYPE(VT_BOOL));
            QCOMPARE(sink.value.boolVal, in ? VARIANT_TRUE : VARIANT_FALSE);
        }
    }

    void loginShowsTheHostLogin()
    {
        QList<QStringList> asked;
        // The handler refers to the local list, so it is taken away again before the list goes out
        // of scope.
        KAccountService::setLoginHandler([&](int mode, const QString& a, const QString& b) {
            asked << QStringList{QString::number(mode), a, b};
        });
        call(page, 2, nullptr);
        KAccountService::setLoginHandler(nullptr);
        QCOMPARE(asked, (QList<QStringList>{{"0", "", ""}}));
    }

    // Logged out, or logged in without the grant being given: at once, nothing sent.
    void emptyUserAtOnce_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("logged out") << false;
        QTest::newRow("refused") << true;
    }
    void emptyUserAtOnce()
    {
        QFETCH(bool, loggedIn);
        if (loggedIn) {
            signInAtSim();
            grantUserInfo(false);
            // Has to be set up before the call: the dialog is modal and the call does not return
            // until it closes, so nothing after the call could click the button.
            whenDialogShows([](QWidget* dlg) { QVERIFY(clickButton(dlg, "Reject")); });
        }
        RecordingCallback cb;
        call(page, 0, &cb);
        QCOMPARE(cb.calls, QStringList{kEmptyUser});
        QCOMPARE(cb.refs.load(), ULONG(1));
        // Leaves time for a request sent late to reach the simulator before its list is checked.
        QTest::qWait(30);
        QVERIFY(sim->requests("/oauthapi/v2/authorize").empty());
        QCOMPARE(api()->pendingCount(), 0);
    }

    // After "Agree": the profile with a code the simulator issued for this session.
    void profileWithLoginCodeAfterAgree()
    {
        signInAtSim();
        // Without the grant the call has to ask, which brings up the dialog that the line below
        // answers.
        grantUserInfo(false);
        whenDialogShows([](QWidget* dlg) { QVERIFY(clickButton(dlg, "Agree")); });
        RecordingCallback cb;
        call(page, 0, &cb);
        // The dialog is closed by now, and the call is waiting only for its login code.
        QCOMPARE(api()->pendingCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(cb.calls.size(), 1, 10000);
        const QJsonObject answer = cb.answer();
        QCOMPARE(answer.value("userInfo").toObject(),
                 (QJsonObject{{"nickname", "Lin Yue"},
                              {"gender", "female"},
                              {"picUrl", "http://127.0.0.1/avatars/10001.png"}}));
        const QString code = answer.value("login_code").toString();
        QVERIFY(!code.isEmpty());
        g_codes << code;
        const auto sent = sim->requests("/oauthapi/v2/authorize");
        QCOMPARE(sent.size(), size_t(1));
        QVERIFY(sent[0].signature.ok);
        QCOMPARE(sent[0].queryValue("appid"), std::string(kAppId));
        // The grant went to the server too; the next call asks nobody.
        QTRY_COMPARE(sim->grants("10001", kAppId), std::vector<std::string>{"scope.userInfo"});
        // No click is prepared this time; if a dialog came up, this call would not return.
        RecordingCallback again;
        call(page, 0, &again);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(again.calls.size(), 1, 10000);
        // A code is fetched anew for each call and not reused from the first answer.
        QVERIFY(again.answer().value("login_code").toString() != code);
        QCOMPARE(cb.refs.load(), ULONG(1));
        QCOMPARE(again.refs.load(), ULONG(1));
    }

    // Overlapping calls of two pages, with a system-information call in between: each
    // gets its own answer, once.
    void overlappingCallsAnsweredEachOnce()
    {
        signInAtSim();
        grantUserInfo(true);
        ServiceSim::Fault slow;
        slow.path = "/oauthapi/v2/authorize";
        // The delay keeps both profile calls open while the system information is answered, which
        // is what makes the pending count of 2 certain.
        slow.delayMs = 200;
        sim->addFault(slow);
        RecordingCallback first, second, info;
        call(page, 0, &first);
        call(otherPage, 0, &second);
        call(page, 7, &info);
        QCOMPARE(info.calls.size(), 1);
        QCOMPARE(info.answer().value("code").toInt(-1), 0);
        QCOMPARE(api()->pendingCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(first.calls.size() == 1 && second.calls.size() == 1, 10000);
        // Both answers are in; the pause gives a wrongly repeated one time to show in the counts
        // below.
        QTest::qWait(50);
        QCOMPARE(first.calls.size(), 1);
        QCOMPARE(second.calls.size(), 1);
        QCOMPARE(info.calls.size(), 1);
        const QString a = first.answer().value("login_code").toString();
        const QString b = second.answer().value("login_code").toString();
        QVERIFY(!a.isEmpty() && !b.isEmpty() && a != b);
        g_codes << a << b;
        QCOMPARE(api()->pendingCount(), 0);
    }

    // A failed login-code request still answers the profile, without a code; a reply
    // without "result" gives its "code".
    void loginCodeReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("http error") << 500 << false << ""
                                    << "";
        QTest::newRow("dropped") << 0 << true << ""
                                 << "";
        QTest::newRow("refused") << 0 << false << R"({"result":11,"code":"x"})"
                                 << "";
        QTest::newRow("no result") << 0 << false << R"({"code":"c0de"})"
                                   << "c0de";
        QTest::newRow("not json") << 0 << false << "<html>"
                                  << "";
    }
    void loginCodeReplies()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(QString, body);
        QFETCH(QString, code);
        signInAtSim();
        grantUserInfo(true);
        ServiceSim::Fault f;
        f.path = "/oauthapi/v2/authorize";
        f.status = status;
        f.drop = drop;
        // Rows without a body leave the simulator's reply alone; the flag is needed for the given
        // text to be used.
        if (!body.isEmpty()) {
            f.replaceBody = true;
            f.body = body.toStdString();
        }
        sim->addFault(f);
        RecordingCallback cb;
        call(page, 0, &cb);
        QTRY_COMPARE_WITH_TIMEOUT(cb.calls.size(), 1, 10000);
        QCOMPARE(cb.answer().value("login_code").toString(), code);
        // Checked in each row, as losing the login code must not cost the page the rest of the
        // profile.
        QCOMPARE(cb.answer().value("userInfo").toObject().value("nickname").toString(),
                 QStringLiteral("Lin Yue"));
    }

    // Calls still waiting when the API goes are released, never answered later.
    void pendingCallbacksReleased()
    {
        signInAtSim();
        grantUserInfo(true);
        ServiceSim::Fault slow;
        slow.path = "/oauthapi/v2/authorize";
        slow.delayMs = 300;
        sim->addFault(slow);
        RecordingCallback cb;
        // A separate instance, so that deleting it leaves the plug-in's own API object working for
        // the other tests.
        auto* own = new KAuthApiImpl;
        own->authManager()->setLocalAuth("10001", "scope.userInfo", 1);
        VARIANT v = unknownOf(&cb);
        own->getUserInfoAsync(&v);
        QCOMPARE(own->pendingCount(), 1);
        // One reference belongs to the test and one to the waiting call; deleting the API has to
        // give back the second.
        QCOMPARE(cb.refs.load(), ULONG(2));
        delete own;
        QCOMPARE(cb.refs.load(), ULONG(1));
        // The reply is held for 300 ms, so after 400 ms it would have arrived if anything were
        // still listening.
        QTest::qWait(400);
        QVERIFY(cb.calls.isEmpty());
    }
};

// The tests create a main window and read the skin, so the application has to be a KxApplication,
// constructed before the test object.
int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    TestAuthApi t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_authapi.moc"
