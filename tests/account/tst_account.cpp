// The host's account: the SDK's account and its receivers, the remembered sign-in, and
// the application's account service signing in and out at the simulator.

#include "kaccountsdk.h"
#include "kaccountservice.h"
#include "kapplication.h"
#include "kguistallmeter.h"
#include "khostconfig.h"
#include "kqelcredentials.h"
#include "servicesim.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using kacctoutsdk::KAccount;
using kacctoutsdk::KAccountSdkProxy;

namespace
{

// Filled by captureMessage() and emptied by init(), so a search for a secret sees only the lines
// logged since the current test or data row began.
QStringList g_log;
// Stores each message instead of printing it, so Qt's own messages do not show on the console
// while this handler is installed.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_log.append(text);
}

// Counts the calls of each slot, so a test can tell one delivery from two. The slots must be real
// ones, as the SDK is given them through SLOT().
class Receiver : public QObject
{
    Q_OBJECT
public:
    int logins = 0;
    int users = 0;
public slots:
    void onLoginInfoChanged() { ++logins; }
    void onUserInfoChanged() { ++users; }
};

QString iniPath()
{
    return KHostConfig::filePath(QStringLiteral("sheetapp.ini"));
}

// Takes the key without its group: "user_id" reads "account/user_id". A missing key gives an
// invalid QVariant, which is how the tests tell a forgotten sign-in from a stored value.
QVariant remembered(const QString& key)
{
    QSettings s(iniPath(), QSettings::IniFormat);
    return s.value(QStringLiteral("account/") + key);
}

} // namespace

class TestAccount : public QObject
{
    Q_OBJECT

private:
    // Lives until the test object goes, which main() declares after the application, so the
    // simulator is destroyed first.
    std::unique_ptr<ServiceSim> sim;
    KAccount* account() const { return KAccountSdkProxy::instance()->getAccount("revavava"); }
    KAccountService* service() const { return KAccountService::instance(); }

private slots:
    // The simulator has to be running before its base URL is stored as "domains/account", because
    // the service's sign-in requests go to that address.
    void initTestCase()
    {
        qInstallMessageHandler(captureMessage);
        sim = std::make_unique<ServiceSim>();
        QVERIFY(sim->start(0));
        KHostConfig::setValue("sheetapp.ini", "domains/account",
                              QString::fromStdString(sim->baseUrl()));
        QVERIFY(service());
    }
    // Runs before each test function and each data row. The log is emptied last, so lines written
    // by this logout do not count against the test that follows.
    void init()
    {
        service()->logout();
        sim->clearFaults();
        g_log.clear();
    }
    // Puts back Qt's default handler, so messages sent while the program shuts down no longer
    // reach g_log, which may be gone by then.
    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    void receiversConnectOnce()
    {
        // On the stack on purpose: its destructor drops its connections, so later tests do not
        // signal a dead receiver.
        Receiver r;
        KAccountSdkProxy* sdk = KAccountSdkProxy::instance();
        QVERIFY(!sdk->getAccount("other"));
        QVERIFY(!sdk->connectToLoginInfoChanged("other", &r, SLOT(onLoginInfoChanged())));
        QVERIFY(!sdk->connectToLoginInfoChanged("revavava", &r, SLOT(noSuchSlot())));
        QVERIFY(!sdk->connectToLoginInfoChanged("revavava", nullptr, SLOT(onLoginInfoChanged())));
        QVERIFY(sdk->connectToLoginInfoChanged("revavava", &r, SLOT(onLoginInfoChanged())));
        // Connecting the same slot again is accepted but adds nothing: the one sign-in below
        // raises logins to 1, not 2.
        QVERIFY(sdk->connectToLoginInfoChanged("revavava", &r, SLOT(onLoginInfoChanged())));
        QVERIFY(sdk->connectToUserInfoChanged("revavava", &r, SLOT(onUserInfoChanged())));
        // The counters are read straight after the call without running the event loop, so the
        // signals have to be delivered before signInLocally() returns.
        service()->signInLocally("10002", "Chen Hao");
        QCOMPARE(r.logins, 1);
        QCOMPARE(r.users, 1);
        // The same user again: login information said, user information unchanged.
        service()->signInLocally("10002", "Chen Hao");
        QCOMPARE(r.logins, 2);
        QCOMPARE(r.users, 1);
        QCOMPARE(account()->userId(), QString("10002"));
        QCOMPARE(account()->userInfo().displayName, QString("Chen Hao"));
        // Here the user information does change, from "Chen Hao" to empty, so both counters go up:
        // logins from 2 to 3 and users from 1 to 2.
        service()->logout();
        QCOMPARE(r.logins, 3);
        QCOMPARE(r.users, 2);
        QVERIFY(account()->userId().isEmpty());
        QVERIFY(account()->userInfo().displayName.isEmpty());
        QCOMPARE(account()->loginInfo().loginType, 0);
    }

    void rememberedSignIn_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("remembered") << "10001" << true;
        QTest::newRow("no user id") << "" << false;
    }
    // Writes the file first and then has the account read it through reload(). The user id
    // decides: without one, the stored nickname, gender, picture and session are all ignored, so
    // "Lin Yue" in the file still gives an empty nickname.
    void rememberedSignIn()
    {
        QFETCH(QString, userId);
        QFETCH(bool, loggedIn);
        KHostConfig::setValue("sheetapp.ini", "account/user_id", userId);
        KHostConfig::setValue("sheetapp.ini", "account/nickname", "Lin Yue");
        KHostConfig::setValue("sheetapp.ini", "account/gender", "female");
        KHostConfig::setValue("sheetapp.ini", "account/avatar", "http://127.0.0.1/a.png");
        KHostConfig::setValue("sheetapp.ini", "account/session_id", "sid-remembered");
        account()->reload();
        QCOMPARE(account()->isLogin(), loggedIn);
        AccountUserRecord user;
        service()->getUserRecord(&user);
        QCOMPARE(user.isLogin, loggedIn);
        QCOMPARE(user.userId, userId);
        QCOMPARE(user.nickname, loggedIn ? QString("Lin Yue") : QString());
        QCOMPARE(user.gender, loggedIn ? QString("female") : QString());
        QCOMPARE(user.picUrl, loggedIn ? QString("http://127.0.0.1/a.png") : QString());
        QCOMPARE(account()->loginInfo().sessionId,
                 loggedIn ? QString("sid-remembered") : QString());
        // The session lives nowhere but the file and the account.
        for (const QString& line : qAsConst(g_log))
            QVERIFY(!line.contains("sid-remembered"));
    }

    // At the simulator: a session, remembered owner-only, commands refreshed, the
    // picture fetched; logging out ends the session there and here.
    void signInAndOut()
    {
        // Removing the file clears what earlier tests stored, but it takes "domains/account" with
        // it, so the address is written again before signing in.
        QFile::remove(iniPath());
        KHostConfig::setValue("sheetapp.ini", "domains/account",
                              QString::fromStdString(sim->baseUrl()));
        QSignalSpy finished(service(), &KAccountService::signInFinished);
        QSignalSpy status(service(), &KAccountService::loginStatusChanged);
        QSignalSpy users(account(), &KAccount::userInfoChanged);
        // Taken before the sign-in, since the check below asks only for an increase and not for an
        // exact number of refreshes.
        const int refreshes = KxApplication::instance()->commandRefreshCount();
        service()->signIn("10001", "demo10001", true);
        // signIn() returns while the request is still under way; the outcome comes later through
        // signInFinished, which needs the event loop that wait() runs.
        QVERIFY(service()->isSigningIn());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(status.size(), 1);
        // Kept in a local because logging out clears the account's copy, and the checks after it
        // still need the id to ask the simulator and search the log.
        const QString sid = account()->loginInfo().sessionId;
        QVERIFY(!sid.isEmpty());
        QCOMPARE(QString::fromStdString(sim->userOfSession(sid.toStdString())), QString("10001"));
        AccountUserRecord user;
        service()->getUserRecord(&user);
        QCOMPARE(user.nickname, QString("Lin Yue"));
        QCOMPARE(user.gender, QString("female"));
        QVERIFY(user.picUrl.endsWith("/avatars/10001.png"));
        // Polled, so the refresh may also come some time after signInFinished.
        QTRY_VERIFY(KxApplication::instance()->commandRefreshCount() > refreshes);

        QCOMPARE(remembered("session_id").toString(), sid);
        QCOMPARE(remembered("user_id").toString(), QString("10001"));
        // Only group and other bits are compared. A file with mode 0644 leaves ReadGroup and
        // ReadOther after the mask and fails; mode 0600 leaves nothing and passes.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(iniPath()) & others, QFile::Permissions());
        // The picture arrives after the sign-in, as a local file.
        QTRY_VERIFY_WITH_TIMEOUT(!account()->userInfo().avatarPath.isEmpty(), 10000);
        // A file that cannot be decoded gives a null QImage of width 0, so this checks the content
        // as well as the path.
        QVERIFY(QImage(account()->userInfo().avatarPath).width() == 64);
        QVERIFY(users.size() >= 1);

        // The account and the file are checked at once, so they must be cleared inside logout().
        // The session at the simulator ends only when the sign-out request arrives, so that is
        // polled.
        service()->logout();
        QVERIFY(!account()->isLogin());
        QVERIFY(!remembered("user_id").isValid());
        QVERIFY(!remembered("session_id").isValid());
        QTRY_VERIFY(sim->userOfSession(sid.toStdString()).empty());
        // One change from the sign-in and one from the logout; a repeated signal from either would
        // make it more.
        QCOMPARE(status.size(), 2);
        for (const QString& line : qAsConst(g_log))
            QVERIFY2(!line.contains(sid) && !line.contains("demo10001"), qPrintable(line));
    }

    // Signing in as another user ends the first one's session; a sign-in not to be
    // kept also drops the one kept from before.
    void switchingUserEndsTheOldSession()
    {
        // One spy serves both sign-ins: each wait() needs a further signal, so last() below is the
        // second result.
        QSignalSpy finished(service(), &KAccountService::signInFinished);
        service()->signIn("10001", "demo10001", true);
        QVERIFY(finished.wait(10000));
        // Saved now because the second sign-in replaces the session id in the account.
        const QString first = account()->loginInfo().sessionId;
        QCOMPARE(remembered("user_id").toString(), QString("10001"));
        service()->signIn("10002", "demo10002", false);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().at(0).toBool(), true);
        QCOMPARE(account()->userId(), QString("10002"));
        QTRY_VERIFY(sim->userOfSession(first.toStdString()).empty());
        const QString second = account()->loginInfo().sessionId;
        QCOMPARE(QString::fromStdString(sim->userOfSession(second.toStdString())),
                 QString("10002"));
        QVERIFY(!remembered("user_id").isValid());
    }

    // The service column is an address, except that "sim" stands for the simulator's base URL,
    // known only at run time. The message column is a fragment that the error text has to contain.
    void signInRefused_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "10001"
                                        << "nope-secret"
                                        << "sim"
                                        << "wrong user id or password";
        QTest::newRow("empty password") << "10001"
                                        << ""
                                        << "sim"
                                        << "password";
        QTest::newRow("no service") << "10001"
                                    << "demo10001"
                                    << ""
                                    << "domains/account";
        QTest::newRow("not web") << "10001"
                                 << "demo10001"
                                 << "file:///tmp"
                                 << "domains/account";
        QTest::newRow("unreachable") << "10001"
                                     << "demo10001"
                                     << "http://127.0.0.1:1"
                                     << "";
    }
    void signInRefused()
    {
        QFETCH(QString, userId);
        QFETCH(QString, password);
        // Hides the member function service() in this test, which is why the calls below go
        // through this->service().
        QFETCH(QString, service);
        QFETCH(QString, message);
        KHostConfig::setValue("sheetapp.ini", "domains/account",
                              service == "sim" ? QString::fromStdString(sim->baseUrl()) : service);
        QSignalSpy finished(this->service(), &KAccountService::signInFinished);
        this->service()->signIn(userId, password, true);
        // A refusal found before anything is sent may be signalled inside signIn(). Waiting then
        // would look for a second signal and time out, so the count is checked first.
        QVERIFY(finished.size() == 1 || finished.wait(10000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        const QString text = finished.first().at(1).toString();
        QVERIFY(!text.isEmpty());
        QVERIFY2(text.contains(message), qPrintable(text));
        // Every string contains the empty string, so the search makes sense only when the row has
        // a password.
        QVERIFY(!password.isEmpty() ? !text.contains(password) : true);
        QVERIFY(!account()->isLogin());
        QVERIFY(!remembered("user_id").isValid());
        // init() does not restore the address, and the tests after this one need the simulator
        // again.
        KHostConfig::setValue("sheetapp.ini", "domains/account",
                              QString::fromStdString(sim->baseUrl()));
    }

    // Sign-in, sign-out and the picture follow redirects within the origin only: the
    // password (the sign-in's body) and the session cookie never reach another server.
    void redirectsStayWithinTheOrigin_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("status");
        for (const char* request : {"sign-in", "sign-out", "picture"}) {
            for (int status : {302, 307})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(request).arg(status)))
                    << QString::fromLatin1(request) << status;
        }
    }
    // A second simulator plays the foreign server. The first one answers the chosen path with a
    // redirect to the same path there, and the test passes only if the second has received no
    // request at all.
    void redirectsStayWithinTheOrigin()
    {
        QFETCH(QString, request);
        QFETCH(int, status);
        ServiceSim other;
        QVERIFY(other.start(0));
        const std::string path = request == "sign-in"    ? "/account/v1/signin"
                                 : request == "sign-out" ? "/account/v1/signout"
                                                         : "/avatars/10001.png";
        ServiceSim::Fault fault;
        fault.path = path;
        fault.status = status;
        fault.redirect = other.baseUrl() + path;
        sim->clearRequests();
        sim->addFault(fault);
        // With the cached picture gone, a path found in the account later can only come from this
        // run.
        QFile::remove(KAccount::avatarCachePath("10001"));

        QSignalSpy finished(service(), &KAccountService::signInFinished);
        service()->signIn("10001", "demo10001", false);
        QVERIFY(finished.wait(10000));
        // The fault sits on one path only, so signing in fails just in the sign-in rows; in the
        // others it has to succeed for the later request to be made.
        QCOMPARE(finished.first().at(0).toBool(), request != "sign-in");
        if (request == "sign-out")
            service()->logout();
        // First make sure the redirect was really requested, as an empty list at the other server
        // would otherwise prove nothing. The pause after it gives a followed redirect time to
        // arrive.
        QVERIFY(sim->waitForRequests(1, 5000, path));
        QTest::qWait(300);
        QVERIFY(other.requests().empty());
        if (request == "picture")
            QVERIFY(account()->userInfo().avatarPath.isEmpty());
        sim->clearFaults();
    }

    // The sign-in service's answers are bounded (1 MiB decoded), and a hostile one never
    // holds up the window.
    void hostileAnswers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("2 MiB answer") << 0;
        QTest::newRow("gzip bomb") << 1;
        QTest::newRow("endless answer") << 2;
    }
    void hostileAnswers()
    {
        QFETCH(int, kind);
        ServiceSim::Fault fault;
        fault.path = "/account/v1/signin";
        if (kind == 0)
            fault.hugeBodyBytes = 2 * 1024 * 1024;
        // The value is 4 * 2^30 = 4294967296 bytes, which does not fit in 32 bits, so the cast has
        // to come before the shift.
        if (kind == 1)
            fault.gzipBombBytes = quint64(4) << 30;
        if (kind == 2)
            fault.endless = true;
        sim->addFault(fault);
        // Created before signIn(), so the measured time covers sending the request as well as
        // reading the answer.
        pagefakes::GuiStallMeter meter;
        QSignalSpy finished(service(), &KAccountService::signInFinished);
        service()->signIn("10001", "demo10001", false);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        // Ties the failure to the size limit; a timeout or a broken connection would also give
        // false above.
        QVERIFY2(finished.first().at(1).toString().contains("larger than"),
                 qPrintable(finished.first().at(1).toString()));
        QVERIFY(!account()->isLogin());
        QVERIFY2(meter.longestStallMs() < 400, qPrintable(QString::number(meter.longestStallMs())));
        sim->clearFaults();
    }

    // A sign-out answered with thousands of Set-Cookie lines: Qt's handling of them
    // takes seconds, on the network thread.
    void cookieFloodOnSignOut()
    {
        // The sign-in runs without a fault, as a session is needed before there is anything to
        // sign out.
        QSignalSpy finished(service(), &KAccountService::signInFinished);
        service()->signIn("10001", "demo10001", false);
        QVERIFY(finished.wait(10000));
        ServiceSim::Fault fault;
        fault.path = "/account/v1/signout";
        fault.headerFlood = 2000;
        fault.floodHeader = "Set-Cookie";
        sim->addFault(fault);
        // Drops sign-outs already recorded, so the wait below is met only by the one made here.
        sim->clearRequests();
        pagefakes::GuiStallMeter meter;
        service()->logout();
        QVERIFY(sim->waitForRequests(1, 5000, "/account/v1/signout"));
        // Keeps this thread's event loop running while the cookies are handled. Without the pause
        // the stall would be read before that work could show up in it.
        QTest::qWait(2500);
        QVERIFY2(meter.longestStallMs() < 400, qPrintable(QString::number(meter.longestStallMs())));
        sim->clearFaults();
    }

    // A session id goes back as the cookie qel_sid: one that a cookie cannot hold is
    // refused when the service sends it, and nothing of it reaches any server.
    void hostileSessionIds_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::newRow("CR LF and a header") << "sid\r\nX-Injected: 1";
        QTest::newRow("blank line and a request")
            << "sid\r\n\r\nPOST /account/v1/signout HTTP/1.1\r\nX-Injected: 1\r\n\r\n";
        QTest::newRow("NUL") << QString::fromLatin1("sid\0X-Injected: 1", 17);
        QTest::newRow("a second cookie") << "sid; X-Injected=1";
    }
    void hostileSessionIds()
    {
        QFETCH(QString, sessionId);
        QFile::remove(iniPath());
        KHostConfig::setValue("sheetapp.ini", "domains/account",
                              QString::fromStdString(sim->baseUrl()));
        ServiceSim::Fault fault;
        fault.path = "/account/v1/signin";
        fault.replaceBody = true;
        fault.body = QJsonDocument(QJsonObject{{"result", 0},
                                               {"userid", "10001"},
                                               {"nickname", "Lin Yue"},
                                               {"session_id", sessionId}})
                         .toJson(QJsonDocument::Compact)
                         .toStdString();
        sim->addFault(fault);
        QSignalSpy finished(service(), &KAccountService::signInFinished);
        service()->signIn("10001", "demo10001", true);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY(finished.first().at(1).toString().contains("session id"));
        QVERIFY(!account()->isLogin());
        QVERIFY(!remembered("session_id").isValid());
        QVERIFY(std::any_of(g_log.cbegin(), g_log.cend(),
                            [](const QString& l) { return l.contains("the sign-in failed"); }));
        service()->logout();
        QTest::qWait(200);
        for (const auto& request : sim->requests())
            QVERIFY(!request.hasHeader("X-Injected") && !request.hasHeader("x-injected"));
    }

    // Read back from sheetapp.ini, such a session id drops the remembered sign-in.
    void hostileRememberedSession_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<bool>("kept");
        QTest::newRow("ordinary") << "sid-1f0c" << true;
        QTest::newRow("CR LF") << "sid\r\nX-Injected: 1" << false;
        QTest::newRow("space") << "sid X" << false;
    }
    void hostileRememberedSession()
    {
        QFETCH(QString, sessionId);
        QFETCH(bool, kept);
        KHostConfig::setValue("sheetapp.ini", "account/user_id", "10001");
        KHostConfig::setValue("sheetapp.ini", "account/session_id", sessionId);
        account()->reload();
        QCOMPARE(account()->isLogin(), kept);
        QCOMPARE(account()->loginInfo().sessionId, kept ? sessionId : QString());
        QCOMPARE(remembered("user_id").isValid(), kept);
        QCOMPARE(std::any_of(g_log.cbegin(), g_log.cend(),
                             [](const QString& l) { return l.contains("session_id holds"); }),
                 !kept);
    }

    // An access id goes into the "key" and Authorization headers: one with a line break
    // reads as unset, and so does its secret.
    void accessIdsStayOneHeader_data()
    {
        QTest::addColumn<QString>("accessId");
        QTest::addColumn<bool>("answered");
        QTest::newRow("ordinary") << "demo-open-77ab21c0" << true;
        QTest::newRow("CR LF") << "demo-open\r\nX-Injected: 1" << false;
        QTest::newRow("NUL") << QString::fromLatin1("demo\0open", 9) << false;
    }
    void accessIdsStayOneHeader()
    {
        QFETCH(QString, accessId);
        QFETCH(bool, answered);
        KHostConfig::setValue("sheetapp.ini", "credentials/openplat_access_id", accessId);
        KHostConfig::setValue("sheetapp.ini", "credentials/openplat_secret_key", "0a1b2c3d");
        const QString id = qel::nimbus::rpcQueryQelAccessID("pc", "openplat");
        QCOMPARE(id, answered ? accessId : QString());
        QCOMPARE(qel::nimbus::rpcQueryQelSecretKey("pc", "openplat", accessId).isEmpty(),
                 !answered);
        KHostConfig::setValue("sheetapp.ini", "credentials/openplat_access_id", QString());
    }

    // The picture is measured before it is kept: one of absurd size is not saved.
    void oversizedPictureIsNotKept_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("kept");
        QTest::newRow("200 x 200") << QSize(200, 200) << true;
        QTest::newRow("20000 x 20000") << QSize(20000, 20000) << false;
        QTest::newRow("not a picture") << QSize() << false;
    }
    void oversizedPictureIsNotKept()
    {
        QFETCH(QSize, size);
        QFETCH(bool, kept);
        QByteArray png = "not a picture";
        if (size.isValid()) {
            QImage image(size, QImage::Format_Mono);
            image.fill(1);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(image.save(&buffer, "PNG"));
        }
        QFile::remove(KAccount::avatarCachePath("10001"));
        ServiceSim::Fault fault;
        fault.path = "/avatars/10001.png";
        fault.replaceBody = true;
        fault.contentType = "image/png";
        fault.body = png.toStdString();
        sim->addFault(fault);
        QSignalSpy finished(service(), &KAccountService::signInFinished);
        service()->signIn("10001", "demo10001", false);
        QVERIFY(finished.wait(10000));
        QVERIFY(sim->waitForRequests(1, 5000, "/avatars/10001.png"));
        if (kept)
            QTRY_VERIFY(!account()->userInfo().avatarPath.isEmpty());
        else
            QTest::qWait(300);
        QCOMPARE(QFile::exists(KAccount::avatarCachePath("10001")), kept);
        QCOMPARE(account()->userInfo().avatarPath.isEmpty(), !kept);
    }

    // The id becomes part of a file name, so ids such as "../x" or "1/2", which would lead out of
    // the directory or deeper into it, give an empty path.
    void avatarPathOnlyForDecimalIds()
    {
        QVERIFY(KAccount::avatarCachePath("10001").endsWith("/avatars/10001.png"));
        QVERIFY(KAccount::avatarCachePath("../x").isEmpty());
        QVERIFY(KAccount::avatarCachePath("").isEmpty());
        QVERIFY(KAccount::avatarCachePath("1/2").isEmpty());
    }
};

// Written out instead of using QTEST_MAIN because the service and the command refreshes need a
// KxApplication, which must exist before the test object and outlive it.
int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    TestAccount t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_account.moc"
