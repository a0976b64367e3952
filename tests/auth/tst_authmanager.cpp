// The authorization manager against the service simulator on loopback: grant queries,
// grants and revokes with exact user ids, stale and failed answers, the confirm dialog's
// outcome, and the account functions and usage events it relies on.

#include "authtestsupport.h"
#include "kapplication.h"
#include "kdcinfoc.h"
#include "kdownloadmgr.h"
#include "kmainwindow.h"
#include "opensdk/auth/kauthaccount.h"
#include "opensdk/auth/kauthmanagerdlg.h"
#include "opensdk/auth/kauthtables.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "opensdk/network/revavavanetworkmanager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

using namespace authtest;

namespace
{

// Filled by captureMessage from the end of initTestCase until cleanupTestCase, which searches it
// for the session id.
QStringList g_log;
// Keeps only the text; the message type and its context are dropped. While it is installed, Qt's
// messages go here and not to the handler that was active before.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_log.append(text);
}

} // namespace

// The tests share one simulator and one signed-in session, so init() has to bring the login,
// faults, request log, grants and events back to a known state before each test function. The
// managers are built per test, so no local record carries over from one test to the next.
class TestAuthManager : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServiceSim> sim;
    // What the simulator returned for user 10001. Tests that need a real answer to that user's
    // query pass it to signIn().
    std::string sessionId;

    // Requests the simulator logged on the grant path, narrowed to one HTTP method, or all of them
    // when the method is empty. The result holds copies, so a later clearRequests() leaves it as
    // it was.
    std::vector<ServiceSim::LoggedRequest> empower(const std::string& method = std::string()) const
    {
        std::vector<ServiceSim::LoggedRequest> out;
        for (const auto& r : sim->requests("/app/empower"))
            if (method.empty() || r.method == method)
                out.push_back(r);
        return out;
    }
    // A body that is not a JSON object gives an empty object, so a comparison on a field then
    // fails instead of crashing. User ids are searched for in the raw text instead, because a JSON
    // number read as a double loses digits above 2^53.
    static QJsonObject bodyOf(const ServiceSim::LoggedRequest& r)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
    }
    // Waits until the manager has nothing in flight.
    static bool idle(REvavAvaAuthManager& m)
    {
        // The wait has to run the event loop, since replies are delivered through it; a plain
        // sleep would keep the count where it is. After 10 seconds the loop gives up, and the
        // count is read once more so that a timeout returns false.
        QElapsedTimer t;
        t.start();
        while (m.networkManager()->pendingCount() > 0 && t.elapsed() < 10000)
            QTest::qWait(5);
        return m.networkManager()->pendingCount() == 0;
    }
    // Matches by prefix, so "vas_tabapp_" finds both the show and the click events. Call it only
    // while the collector is enabled: instance() is null otherwise, as tabAppEvents checks.
    QList<KDcEvent> events(const QString& prefix) const
    {
        QList<KDcEvent> out;
        for (const KDcEvent& e : KDcInfoC::instance()->recentEvents())
            if (e.name.startsWith(prefix))
                out << e;
        return out;
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy stores signal arguments as QVariant, which needs the type registered.
        // failedRequestsChangeNothing reads the task back out of such a spy.
        qRegisterMetaType<opensdk::RequestTask>();
        sim = startSim();
        QVERIFY(sim);
        sessionId = sim->signIn("10001", "demo10001");
        // An empty id must stop the run here: each string contains the empty string, so the log
        // check in cleanupTestCase would fail on the first line for no real reason.
        QVERIFY(!sessionId.empty());
        qInstallMessageHandler(captureMessage);
    }
    void init()
    {
        // Signing out first means a manager built by the next test starts with no user unless that
        // test signs one in.
        signOut();
        sim->clearFaults();
        sim->clearRequests();
        // Grants live in the simulator and outlast a test. A leftover scope would come back in the
        // next login query and turn into a local grant there.
        sim->setGrants("10001", kAppId, {});
        sim->setGrants("10002", kAppId, {});
        // tabAppEvents switches the collector off, and a failed check could end it before it is on
        // again. Enabling comes before instance(), which would be null otherwise.
        KDcInfoC::setEnabled(true);
        KDcInfoC::instance()->clearRecentEvents();
    }
    void cleanupTestCase()
    {
        // The handler goes first, so that g_log cannot grow while the loop below walks through it.
        qInstallMessageHandler(nullptr);
        // No session id of the account ever reached a log line.
        for (const QString& line : qAsConst(g_log))
            QVERIFY2(!line.contains(QString::fromStdString(sessionId)), qPrintable(line));
    }

    // Each row follows one method name through the tables: method to scope, then scope to label
    // and event key. Two methods can share a scope, as both cloud drive methods do, so one grant
    // covers both.
    void tables_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::newRow("user") << "getUserInfo"
                              << "scope.userInfo"
                              << "userinfo"
                              << "account";
        QTest::newRow("open") << "openCloudFile"
                              << "scope.cloudDrive"
                              << "cloudDrive"
                              << "cloudDrive";
        QTest::newRow("upload") << "uploadFileToCloudDrive"
                                << "scope.cloudDrive"
                                << "cloudDrive"
                                << "cloudDrive";
        QTest::newRow("info") << "getLocalFileInfo"
                              << "scope.localFile"
                              << "LocalFileAccess"
                              << "localFile";
        QTest::newRow("read") << "readLocalFile"
                              << "scope.localFile"
                              << "LocalFileAccess"
                              << "localFile";
        // Differs from "getUserInfo" only in its first letter: the lookup is case-sensitive, and a
        // miss gives an empty scope, the same as an empty method name.
        QTest::newRow("unknown") << "GetUserInfo"
                                 << ""
                                 << "undefined"
                                 << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "undefined"
                               << "";
    }
    void tables()
    {
        QFETCH(QString, method);
        QFETCH(QString, scope);
        QFETCH(QString, label);
        QFETCH(QString, key);
        QCOMPARE(opensdk::scopeOfMethod(method), scope);
        QCOMPARE(opensdk::scopeLabel(scope), label);
        QCOMPARE(opensdk::scopeEventKey(scope), key);
        // Compares two emptiness flags: a known scope must have a description and a title, while
        // the empty scope of an unknown method must have neither.
        QCOMPARE(opensdk::scopeDescription(scope).isEmpty(), scope.isEmpty());
        QCOMPARE(opensdk::scopeTitle(scope).isEmpty(), scope.isEmpty());
    }

    // The texts go through the plug-in's catalogue; "undefined" stays a marker.
    void translatedTexts()
    {
        QTranslator zh;
        QVERIFY(zh.load(QStringLiteral(TMPLHOST_PLUGIN_DIR "/mui/zh_CN/tmplhost.qm")));
        QCoreApplication::installTranslator(&zh);
        // The texts are gathered while the translator is installed and compared after it is
        // removed, so a failed comparison does not leave the function with the translator still
        // active.
        const QString label = opensdk::scopeLabel("scope.userInfo");
        const QString title = opensdk::scopeTitle("scope.localFile");
        const QString description = opensdk::scopeDescription("scope.cloudDrive");
        const QString unknown = opensdk::scopeLabel("scope.other");
        QCoreApplication::removeTranslator(&zh);
        QCOMPARE(label, QString::fromUtf8("用户信息"));
        QCOMPARE(title, QString::fromUtf8("文件访问"));
        QCOMPARE(description, QString::fromUtf8("希望访问你的云盘"));
        QCOMPARE(unknown, QStringLiteral("undefined"));
        // With the translator gone the same call gives the source text again, so the label is
        // looked up on each call and not kept from the first one.
        QCOMPARE(opensdk::scopeLabel("scope.userInfo"), QStringLiteral("userinfo"));
    }

    // Logging in queries the server; its scopes become local grants, none sent back.
    void queryAnswerBecomesLocalGrants()
    {
        // Must be set before the manager exists: built while a user is logged in, it sends its
        // query at once.
        sim->setGrants("10001", kAppId, {"scope.cloudDrive", "scope.userInfo"});
        signIn("10001", QString::fromStdString(sessionId));
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, "App");
        // Connecting the spies after construction loses nothing, because the answer can only be
        // handled once the event loop runs, which first happens in wait().
        QSignalSpy synced(&manager, &REvavAvaAuthManager::syncAuthFinished);
        QSignalSpy changed(&manager, &REvavAvaAuthManager::authChanged);
        QVERIFY(synced.wait(10000));
        QCOMPARE(manager.isAuthorized("10001", "scope.cloudDrive"), 1);
        QCOMPARE(manager.isAuthorized("10001", "scope.userInfo"), 1);
        QCOMPARE(manager.isAuthorized("10001", "scope.localFile"), 0);
        // One signal for each scope that became granted: two in the answer, so two here.
        // scope.localFile was not listed and stays at 0 without a signal.
        QCOMPARE(changed.size(), 2);
        const AuthList list = manager.authList("10001");
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).scope, QStringLiteral("scope.cloudDrive"));
        QCOMPARE(manager.syncedUsers(), QStringList{"10001"});

        // The one request: a POST with the user id as a JSON number.
        const auto sent = empower();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].method, std::string("POST"));
        QVERIFY(sent[0].signature.ok);
        // Searched in the raw text because the quotes matter: "userid":"10001" would not match, so
        // this proves the id went out as a number.
        QVERIFY2(sent[0].body.find("\"userid\":10001") != std::string::npos, sent[0].body.c_str());
        QCOMPARE(bodyOf(sent[0]).value("appid").toString(), QString(kAppId));

        // A second answer for the same user: no second syncAuthFinished, no new signal
        // for scopes already granted.
        manager.syncAuth("10001");
        // syncAuthFinished cannot be waited for here, since no second one is expected. The end of
        // the request is what shows the answer has been handled.
        QVERIFY(idle(manager));
        QCOMPARE(synced.size(), 1);
        QCOMPARE(changed.size(), 2);
        // Scopes the server no longer lists are not revoked locally.
        sim->setGrants("10001", kAppId, {});
        manager.syncAuth("10001");
        QVERIFY(idle(manager));
        QCOMPARE(manager.isAuthorized("10001", "scope.cloudDrive"), 1);
    }

    void grantAndRevokeSendExactUserIds_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::newRow("small") << "123";
        // 2^53 + 1, the first whole number a double cannot hold: it would round to
        // 9007199254740992. Any step through a double on the way to the body would show up as a
        // wrong last digit.
        QTest::newRow("above 2^53") << "9007199254740993";
        // The largest id accepted; one more is the "too big" row of badUserIdsSendNothing. As a
        // double it would become 9223372036854775808.
        QTest::newRow("int64 max") << "9223372036854775807";
    }
    void grantAndRevokeSendExactUserIds()
    {
        QFETCH(QString, userId);
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, "App");
        QSignalSpy changed(&manager, &REvavAvaAuthManager::authChanged);
        manager.grantAuth(userId, "scope.localFile", true);
        // Checked before the event loop runs: the local record changes inside grantAuth and does
        // not wait for the server's answer.
        QCOMPARE(manager.isAuthorized(userId, "scope.localFile"), 1);
        QVERIFY(idle(manager));
        // Granted already: nothing more.
        manager.grantAuth(userId, "scope.localFile", true);
        // Still one signal and nothing pending after the second call: a scope already at 1 is left
        // alone, both here and on the server.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(manager.networkManager()->pendingCount(), 0);
        QCOMPARE(sim->grants(userId.toStdString(), kAppId),
                 std::vector<std::string>{"scope.localFile"});

        manager.revokeAuth(userId, "scope.localFile");
        QCOMPARE(manager.isAuthorized(userId, "scope.localFile"), 0);
        QVERIFY(idle(manager));
        QVERIFY(sim->grants(userId.toStdString(), kAppId).empty());

        const auto put = empower("PUT");
        const auto del = empower("DELETE");
        QCOMPARE(put.size(), size_t(1));
        QCOMPARE(del.size(), size_t(1));
        const std::string number = "\"userid\":" + userId.toStdString();
        // Both methods carry the same body fields, the exact id and a one-element scope array; the
        // HTTP method alone tells a grant from a revoke.
        for (const auto& r : {put[0], del[0]}) {
            QVERIFY(r.signature.ok);
            QVERIFY2(r.body.find(number) != std::string::npos, r.body.c_str());
            QVERIFY2(r.body.find("\"power\":[\"scope.localFile\"]") != std::string::npos,
                     r.body.c_str());
        }
        // Revoking reaches the server even for a scope that was never granted.
        manager.revokeAuth(userId, "scope.cloudDrive");
        QVERIFY(idle(manager));
        QCOMPARE(empower("DELETE").size(), size_t(2));
        QCOMPARE(manager.isAuthorized(userId, "scope.cloudDrive"), 0);
        // Revoking keeps the entry with state 0 instead of removing it, so scope.localFile and
        // scope.cloudDrive are both still listed.
        QCOMPARE(manager.authList(userId).size(), 2);
    }

    // An id the server cannot take as a number, or nobody: no request at all.
    void badUserIdsSendNothing_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "abc";
        QTest::newRow("mixed") << "12a";
        QTest::newRow("negative") << "-5";
        // A leading space is enough to refuse the id, although many number parsers would skip it
        // and read 12.
        QTest::newRow("spaces") << " 12";
        // One above the largest signed 64-bit value. It must be refused, not wrapped round or
        // clamped to the limit.
        QTest::newRow("too big") << "9223372036854775808";
    }
    void badUserIdsSendNothing()
    {
        QFETCH(QString, userId);
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, "App");
        manager.syncAuth(userId);
        manager.grantAuth(userId, "scope.userInfo", true);
        manager.revokeAuth(userId, "scope.userInfo");
        // Nothing has run the event loop since the three calls, so a request started by any of
        // them would still be counted here.
        QCOMPARE(manager.networkManager()->pendingCount(), 0);
        opensdk::RequestParam p;
        QVERIFY(!manager.buildEmpowerTask(userId, "scope.userInfo", 3, &p));
        // Gives a request that slipped past the count time to reach the simulator before its log
        // is read.
        QTest::qWait(50);
        QVERIFY(empower().empty());
        // The local record still follows the user's choice for a named user.
        QCOMPARE(manager.isAuthorized(userId, "scope.userInfo"), 0);
        // Grant and then revoke leave one entry with state 0 for a named user such as "abc". The
        // empty id names nobody, so nothing is recorded for it.
        QCOMPARE(manager.authList(userId).size(), userId.isEmpty() ? 0 : 1);
    }

    void revokeWithoutEntriesSendsNothing()
    {
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, "App");
        QSignalSpy changed(&manager, &REvavAvaAuthManager::authChanged);
        // This user has no list at all yet, and then a revoke does nothing. In
        // grantAndRevokeSendExactUserIds the user already has an entry for another scope, and
        // there the revoke is sent.
        manager.revokeAuth("10001", "scope.userInfo");
        manager.grantAuth("10001", "", true);
        QCOMPARE(manager.networkManager()->pendingCount(), 0);
        QCOMPARE(changed.size(), 0);
        // setLocalAuth always says so, even without a change.
        manager.setLocalAuth("10001", "scope.userInfo", 0);
        manager.setLocalAuth("10001", "scope.userInfo", 0);
        // Two calls give two signals but one entry: the second call finds the scope in the list
        // and updates it in place.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(manager.authList("10001").size(), 1);
    }

    // The list handed out is a copy: changing either side leaves the other alone.
    void authListIsACopy()
    {
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, "App");
        manager.setLocalAuth("10001", "scope.userInfo", 1);
        AuthList copy = manager.authList("10001");
        // Neither edit may reach the manager: afterwards it still has one entry, with state 1,
        // while the copy has two.
        copy[0].state = 0;
        copy.append(AuthItem{"scope.localFile", 1});
        QCOMPARE(manager.isAuthorized("10001", "scope.userInfo"), 1);
        QCOMPARE(manager.authList("10001").size(), 1);
        manager.setLocalAuth("10001", "scope.userInfo", 0);
        QCOMPARE(copy.at(1).state, 1);
    }

    // An answer for a user who logged out or was replaced meanwhile changes nothing.
    void staleAnswerIsDropped_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("logged out") << false;
        QTest::newRow("replaced") << true;
    }
    void staleAnswerIsDropped()
    {
        QFETCH(bool, replaced);
        sim->setGrants("10001", kAppId, {"scope.userInfo"});
        // The delay keeps the first answer outstanding long enough for the login to change before
        // it arrives.
        ServiceSim::Fault slow;
        slow.path = "/app/empower";
        slow.delayMs = 300;
        sim->addFault(slow);
        signIn("10001", QString::fromStdString(sessionId));
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, "App");
        QSignalSpy synced(&manager, &REvavAvaAuthManager::syncAuthFinished);
        QSignalSpy changed(&manager, &REvavAvaAuthManager::authChanged);
        // Proves that the query is already out when the user changes below. Without it the test
        // could pass with no stale answer involved.
        QCOMPARE(manager.networkManager()->pendingCount(), 1);
        if (replaced)
            signIn("10002", QString(), "Chen Hao");
        else
            signOut();
        // In the replaced case this also covers the new user's query, which the login change
        // starts.
        QVERIFY(idle(manager));
        QCOMPARE(manager.isAuthorized("10001", "scope.userInfo"), 0);
        QVERIFY(manager.authList("10001").isEmpty());
        QVERIFY(!manager.syncedUsers().contains("10001"));
        QCOMPARE(changed.size(), 0);
        // The new user's own answer counts.
        QCOMPARE(synced.size(), replaced ? 1 : 0);
        // A logout does not clear userId(): it keeps naming the last user until another one logs
        // in. Code that needs to know whether somebody is logged in cannot go by it.
        QCOMPARE(manager.userId(), replaced ? QString("10002") : QString("10001"));
    }

    // Once per login of a user: a logout lets the next login report again.
    void syncFinishedOncePerLogin()
    {
        signIn("10001", QString::fromStdString(sessionId));
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, "App");
        QSignalSpy synced(&manager, &REvavAvaAuthManager::syncAuthFinished);
        QVERIFY(synced.wait(10000));
        manager.syncAuth("10001");
        QVERIFY(idle(manager));
        QCOMPARE(synced.size(), 1);
        signOut();
        // The list of synced users is what holds back a repeated syncAuthFinished. Logging out
        // empties it, so the same user's next login counts as new.
        QVERIFY(manager.syncedUsers().isEmpty());
        QCOMPARE(manager.userId(), QString("10001"));
        signIn("10001", QString::fromStdString(sessionId));
        QVERIFY(synced.wait(10000));
        QCOMPARE(synced.size(), 2);
    }

    // A failed request of each type leaves the local record as the user left it.
    void failedRequestsChangeNothing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("fault");
        // Three methods by four faults, twelve rows with names such as "PUT drop".
        for (const char* m : {"POST", "PUT", "DELETE"}) {
            for (const char* f : {"status", "drop", "malformed", "refused"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(m, f))) << m << f;
        }
    }
    void failedRequestsChangeNothing()
    {
        QFETCH(QString, method);
        QFETCH(QString, fault);
        // Gives the login query something to deliver, so an empty list in the POST rows means the
        // answer was rejected, not that there was nothing in it.
        sim->setGrants("10001", kAppId, {"scope.cloudDrive"});
        ServiceSim::Fault f;
        f.path = "/app/empower";
        // Limits the fault to one method. In the PUT and DELETE rows the login query, a POST,
        // still succeeds, so the manager starts from a synced record.
        f.method = method.toStdString();
        // In the last case the HTTP status is not touched and the failure is only in the body's
        // own status field, so the client has to look inside the answer to notice it.
        if (fault == "status")
            f.status = 500;
        else if (fault == "drop")
            f.drop = true;
        else if (fault == "malformed")
            f.malformed = true;
        else // the platform's own error answer (bad signature)
            f.replaceBody = true, f.body = R"({"status":1001,"msg":"signature refused"})";
        sim->addFault(f);

        signIn("10001", QString::fromStdString(sessionId));
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, "App");
        QSignalSpy synced(&manager, &REvavAvaAuthManager::syncAuthFinished);
        // Watches the network manager because a failed query emits no syncAuthFinished;
        // requestFinished comes for failures too.
        QSignalSpy finished(manager.networkManager(), &REvavAvaNetworkManager::requestFinished);
        QVERIFY(finished.wait(10000));
        if (method == "POST") {
            QCOMPARE(synced.size(), 0);
            QVERIFY(manager.authList("10001").isEmpty());
            return;
        }
        // The first finished request was the login query, which this row's fault does not touch.
        QCOMPARE(synced.size(), 1);
        if (method == "PUT") {
            // The grant is recorded at once and stays at 1 after the server has failed the
            // request: a failure is not rolled back.
            manager.grantAuth("10001", "scope.localFile", true);
            QVERIFY(finished.wait(10000));
            QCOMPARE(manager.isAuthorized("10001", "scope.localFile"), 1);
        } else {
            // The login query granted this scope, so there is something to revoke. It stays at 0
            // although the server refused.
            manager.revokeAuth("10001", "scope.cloudDrive");
            QVERIFY(finished.wait(10000));
            QCOMPARE(manager.isAuthorized("10001", "scope.cloudDrive"), 0);
        }
        // The last finished request is the PUT or DELETE. A non-zero code confirms that the fault
        // hit it, so the record above was kept in spite of a real failure.
        const auto task = finished.last().at(0).value<opensdk::RequestTask>();
        QVERIFY(task.error.errorCode != 0);
    }

    void requestAuthWithoutDialog_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("puts");
        QTest::newRow("granted") << "getUserInfo" << true << true << true << 0;
        // A silent call for a scope not yet granted grants it without asking, and sends one PUT.
        QTest::newRow("silent grant") << "readLocalFile" << true << false << true << 1;
        QTest::newRow("logged out") << "getUserInfo" << false << false << false << 0;
        QTest::newRow("unknown method") << "getUserInfos" << true << false << false << 0;
        QTest::newRow("empty method") << "" << true << false << false << 0;
    }
    void requestAuthWithoutDialog()
    {
        QFETCH(QString, method);
        QFETCH(bool, loggedIn);
        QFETCH(bool, granted);
        QFETCH(bool, result);
        QFETCH(int, puts);
        if (loggedIn)
            signIn("10002", QString(), "Chen Hao");
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, "App");
        QVERIFY(idle(manager));
        // Records the grant locally and sends nothing, so the expected PUT count for this row is
        // still 0.
        if (granted)
            manager.setLocalAuth("10002", opensdk::scopeOfMethod(method), 1);
        sim->clearRequests();
        // silent unless granted already: no dialog may come up in any row.
        QCOMPARE(manager.requestAuth(method, nullptr, !granted), result);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(idle(manager));
        QCOMPARE(int(empower("PUT").size()), puts);
        if (puts) {
            QCOMPARE(manager.isAuthorized("10002", opensdk::scopeOfMethod(method)), 1);
            // The scope can be written out because the one row with a PUT uses readLocalFile,
            // which maps to scope.localFile.
            QCOMPARE(sim->grants("10002", kAppId), std::vector<std::string>{"scope.localFile"});
        }
        QVERIFY(events("vas_tabapp_").isEmpty());
    }

    // "Agree" grants with a request, "Reject" records a refusal here only and the next
    // call asks again; a logout while the dialog is up counts as a refusal.
    void confirmDialogOutcome_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("result");
        QTest::newRow("agree") << "Agree" << true;
        QTest::newRow("reject") << "Reject" << false;
        QTest::newRow("logout") << "logout" << false;
        QTest::newRow("closed") << "close" << false;
    }
    void confirmDialogOutcome()
    {
        QFETCH(QString, answer);
        QFETCH(bool, result);
        signIn("10001", QString::fromStdString(sessionId));
        QWidget owner;
        REvavAvaAuthManager manager(nullptr, &owner, kAppId, "Dadu Verudevoz");
        QVERIFY(idle(manager));
        sim->clearRequests();
        QString title;
        QWidget* parentSeen = nullptr;
        // Must be set up before requestAuth, which does not return until the dialog has closed.
        // The lambda runs inside that call, so the locals it captures by reference are still
        // alive.
        whenDialogShows([&](QWidget* dlg) {
            title = dlg->windowTitle();
            parentSeen = dlg->parentWidget();
            if (answer == "logout")
                signOut();
            else if (answer == "close")
                dlg->close();
            else
                QVERIFY(clickButton(dlg, answer));
        });
        QCOMPARE(manager.requestAuth("getUserInfo", nullptr, false), result);
        QCOMPARE(title, QStringLiteral("Dadu Verudevoz"));
        QCOMPARE(parentSeen, &owner);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(idle(manager));
        // The refusal is stored under 10001 even when that user logged out while the dialog was
        // up: one entry, with state 0.
        QCOMPARE(manager.isAuthorized("10001", "scope.userInfo"), result ? 1 : 0);
        QCOMPARE(manager.authList("10001").size(), 1);
        QCOMPARE(empower("PUT").size(), size_t(result ? 1 : 0));

        const auto shown = events("vas_tabapp_show");
        const auto clicked = events("vas_tabapp_click");
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].fields.value("pagename"), QStringLiteral("authwindow"));
        QCOMPARE(shown[0].fields.value("data1"), QStringLiteral("account"));
        QCOMPARE(shown[0].fields.value("appid"), QString(kAppId));
        // Each way out reports a click, including closing the window and logging out, and both of
        // those count as "authrefuse".
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0].fields.value("buttonname"),
                 result ? QStringLiteral("authallow") : QStringLiteral("authrefuse"));
        QCOMPARE(clicked[0].fields.size(), 3);

        // The logout and close rows end here. After a logout there is no user left to ask for, so
        // a second dialog could not be expected.
        if (result) {
            // Granted: the next call answers at once, without a dialog.
            QVERIFY(manager.requestAuth("getUserInfo", nullptr, false));
            // Still one show event, so the second call was answered from the record.
            QCOMPARE(events("vas_tabapp_show").size(), 1);
        } else if (answer == "Reject") {
            // Refused: asked again.
            whenDialogShows([](QWidget* dlg) { QVERIFY(clickButton(dlg, "Agree")); });
            QVERIFY(manager.requestAuth("getUserInfo", nullptr, false));
            QCOMPARE(events("vas_tabapp_show").size(), 2);
        }
    }

    // The manager may go (the plug-in quitting) while its dialog runs.
    void managerGoneWhileDialogRuns()
    {
        signIn("10001", QString::fromStdString(sessionId));
        // On the heap, so that the lambda can delete it in the middle of its own requestAuth call.
        auto* manager = new REvavAvaAuthManager(nullptr, nullptr, kAppId, "App");
        QVERIFY(idle(*manager));
        whenDialogShows([&](QWidget* dlg) {
            delete manager;
            manager = nullptr;
            // The dialog has to outlive the manager, since it is still clicked after the delete.
            QVERIFY(clickButton(dlg, "Agree"));
        });
        // The call goes on in an object that no longer exists. After the dialog closes it may not
        // touch a member, and must return false although "Agree" was clicked.
        QVERIFY(!manager->requestAuth("getUserInfo", nullptr, false));
        // Also proves that the dialog did appear and the lambda ran.
        QVERIFY(manager == nullptr);
        QVERIFY(events("vas_tabapp_click").isEmpty());
    }

    // The window given at construction may close before a dialog is needed: the
    // dialog then goes over the current main window.
    void goneDialogParentFallsBack()
    {
        signIn("10001", QString::fromStdString(sessionId));
        auto* window = new KxMainWindow;
        KxApplication::setCurrentMainWindow(window);
        auto* owner = new QWidget;
        REvavAvaAuthManager manager(nullptr, owner, kAppId, "App");
        // The window given at construction comes before the current main window for as long as it
        // exists.
        QCOMPARE(manager.dialogParent(), owner);
        // The manager has to notice the deletion by itself; a plain stored pointer would dangle
        // here.
        delete owner;
        QCOMPARE(manager.dialogParent(), static_cast<QWidget*>(window));
        QWidget* parentSeen = nullptr;
        whenDialogShows([&](QWidget* dlg) {
            parentSeen = dlg->parentWidget();
            QVERIFY(clickButton(dlg, "Reject"));
        });
        // Rejecting matters: a grant would be remembered, and the second requestAuth below would
        // then answer without a dialog.
        QVERIFY(!manager.requestAuth("getUserInfo", nullptr, false));
        QCOMPARE(parentSeen, static_cast<QWidget*>(window));
        delete window;
        // No main window at all: still a dialog, on its own.
        QVERIFY(manager.dialogParent() == nullptr);
        whenDialogShows([&](QWidget* dlg) {
            parentSeen = dlg->parentWidget();
            QVERIFY(clickButton(dlg, "Reject"));
        });
        QVERIFY(!manager.requestAuth("getUserInfo", nullptr, false));
        // Before the second dialog this still held the address of the deleted window, so null
        // shows that the second lambda ran.
        QVERIFY(parentSeen == nullptr);
    }

    void switchFromPrivilegesManager()
    {
        signIn("10001", QString::fromStdString(sessionId));
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, "App");
        // Lets the login query finish first, so its answer cannot mix with the switches below.
        QVERIFY(idle(manager));
        // Takes no user id: it acts for the user logged in at the moment, with the same local
        // change and request as grantAuth and revokeAuth.
        manager.notifyAuthStateChanged("scope.cloudDrive", true);
        QCOMPARE(manager.isAuthorized("10001", "scope.cloudDrive"), 1);
        manager.notifyAuthStateChanged("scope.cloudDrive", false);
        QCOMPARE(manager.isAuthorized("10001", "scope.cloudDrive"), 0);
        QVERIFY(idle(manager));
        QCOMPARE(empower("PUT").size(), size_t(1));
        QCOMPARE(empower("DELETE").size(), size_t(1));
        // Logged out: nobody to act for.
        signOut();
        sim->clearRequests();
        manager.notifyAuthStateChanged("scope.localFile", true);
        // No record may appear under an empty id either. The call has to be dropped as a whole,
        // not carried out for a nameless user.
        QVERIFY(manager.authList("").isEmpty());
        QCOMPARE(manager.networkManager()->pendingCount(), 0);
    }

    // Opened without waiting, over the given window, window-modal; gone once closed.
    void privilegesManagerOpens()
    {
        signIn("10001", QString::fromStdString(sessionId));
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, "Dadu Verudevoz");
        // Declared after the manager and so destroyed before it: if a check fails early, a dialog
        // still open goes with its owner while the manager it points to exists.
        QWidget owner;
        owner.show();
        manager.showAuthManager(&owner);
        // The call has already returned with the dialog open, so it can be looked up at once among
        // the owner's children, with no whenDialogShows.
        auto dialogs = owner.findChildren<KAuthManagerDlg*>();
        QCOMPARE(dialogs.size(), 1);
        QPointer<KAuthManagerDlg> dlg = dialogs.first();
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->windowModality(), Qt::WindowModal);
        QVERIFY(dlg->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(dlg->hasBorder());
        QCOMPARE(dlg->authManager(), &manager);
        QCOMPARE(dlg->appName(), QStringLiteral("Dadu Verudevoz"));
        QCOMPARE(dlg->appId(), QString(kAppId));
        const auto shown = events("vas_tabapp_show");
        QCOMPARE(shown.size(), 1);
        // Comparing the whole hash also rules out extra fields, which single lookups would miss.
        QCOMPARE(shown[0].fields,
                 (QHash<QString, QString>{{"pagename", "menuauthority"}, {"appid", kAppId}}));
        dlg->close();
        // Delete-on-close deletes the dialog through the event loop and not inside close(), so the
        // check has to be retried while events run.
        QTRY_VERIFY(dlg.isNull());
    }

    void tabAppEvents()
    {
        opensdk::postTabAppEvent("show", kAppId, "pagename", "menuauthority");
        // An empty key drops its own pair only: "ignored" does not appear, but data1 after it
        // does. The app id is added in both events.
        opensdk::postTabAppEvent("click", kAppId, "", "ignored", "data1", "account");
        const auto posted = events("vas_tabapp_");
        QCOMPARE(posted.size(), 2);
        QCOMPARE(posted[0].name, QStringLiteral("vas_tabapp_show"));
        QCOMPARE(posted[0].fields,
                 (QHash<QString, QString>{{"pagename", "menuauthority"}, {"appid", kAppId}}));
        QCOMPARE(posted[1].fields,
                 (QHash<QString, QString>{{"data1", "account"}, {"appid", kAppId}}));
        QCOMPARE(posted[0].probability, KDcProbability_Always);
        QVERIFY(posted[0].immediate);
        // No collector: returns at once.
        KDcInfoC::setEnabled(false);
        QVERIFY(!KDcInfoC::instance());
        // With no instance there is nothing to compare: the call only has to return without using
        // the null pointer.
        opensdk::postTabAppEvent("show", kAppId, "pagename", "authwindow");
        KDcInfoC::setEnabled(true);
    }

    void accountFunctions()
    {
        // init() has signed out, so this is the logged-out state: type 0, with empty id and name.
        // After signIn() the type is 1.
        QCOMPARE(opensdk::currentLoginInfo().loginType, 0);
        QVERIFY(opensdk::currentUserId().isEmpty());
        QVERIFY(opensdk::currentUserInfo().displayName.isEmpty());
        signIn("10002", "sid-local", "Chen Hao");
        QCOMPARE(opensdk::currentLoginInfo().loginType, 1);
        QCOMPARE(opensdk::currentUserId(), QString("10002"));
        QCOMPARE(opensdk::currentUserInfo().displayName, QString("Chen Hao"));
        QObject receiver;
        // A slot the receiver does not have must be reported as false, so a misspelt name can be
        // noticed by the caller.
        QVERIFY(!opensdk::connectLoginInfoChanged(&receiver, SLOT(noSuchSlot())));
        // deleteLater is a slot each QObject has, so a bare object will do. The connection ends
        // with the receiver at the end of this function, before another login change could call
        // the slot on a stack object.
        QVERIFY(opensdk::connectUserInfoChanged(&receiver, SLOT(deleteLater())));
    }
};

int main(int argc, char** argv)
{
    // Built before the test object and destroyed after it, so the application exists for as long
    // as the test object and the simulator it owns.
    KxApplication app(argc, argv);
    TestAuthManager t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_authmanager.moc"
