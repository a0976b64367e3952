// The simulator over real loopback HTTP(S): signatures of both schemes, sessions and
// login codes, grants, app packages, the data store, fault switches, TLS and redaction.

#include "servicesim.h"
#include "simcredentials.h"
#include "simfiles.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <ctime>
#include <mutex>
#include <thread>

namespace
{

// The signing helpers use these four values and testCredentials() hands the same ones to the
// simulator, so both sides agree by construction. printedLinesHoldNoSecrets() also searches the
// printed lines for the two secrets, so they have to stay distinctive: a short everyday word could
// turn up in a log line by chance.
const char kCloudId[] = "cloud-id-7";
const char kCloudSecret[] = "cloud-secret-S3cr3t";
const char kOpenId[] = "open-id-9";
const char kOpenSecret[] = "open-secret-K3y";
// Sent as the Content-Type header and also hashed into the QEL-2 signature, so both uses have to
// be the same bytes. A charset suffix added to just one of them would break verification.
const char kFormType[] = "application/x-www-form-urlencoded";

// Filled by position: cloud id, cloud secret, open-platform id, open-platform secret. Swapping
// entries still compiles, as all four are plain text, but the signatures would then stop
// verifying.
ServiceSim::Credentials testCredentials()
{
    return {kCloudId, kCloudSecret, kOpenId, kOpenSecret};
}

// A body that is not a JSON object gives an empty object, not an error. Callers that expect 0 for
// success therefore read with toInt(-1), so that a missing field or a broken body cannot pass as a
// success.
QJsonObject jsonOf(const std::string& body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// The digest comes out as lower-case hex. A test comparing it with an advertised MD5 that may be
// in upper case has to lower that one first.
std::string md5(const std::string& s)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

std::string sha1(const std::string& s)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Sha1)
        .toHex()
        .toStdString();
}

// The headers the plug-in's cloud-platform signing puts on a request.
httplib::Headers qel2Headers(const std::string& accessId, const std::string& secret,
                             const std::string& content, const std::string& date)
{
    // Empty content is signed with an empty MD5 field, not with the MD5 of the empty text.
    // qel2EmptyContent() pins down that difference.
    const std::string contentMd5 = content.empty() ? std::string() : md5(content);
    // The parts are joined without separators in the order secret, content MD5, content type,
    // date. The date hashed here must be the very text sent in the Date header, which is why the
    // caller passes it in as a string.
    const std::string signature = sha1(secret + contentMd5 + kFormType + date);
    return {{"Date", date},
            {"Content-Md5", contentMd5},
            {"Content-Type", kFormType},
            {"Authorization", "QEL-2:" + accessId + ":" + signature}};
}

// The headers of the open-platform signing.
httplib::Headers openHeaders(const std::string& key, const std::string& secret,
                             const std::string& path, const std::string& method,
                             const std::string& signedBody, int64_t stamp = time(nullptr))
{
    // The time is turned into text once and used both in the header and in the digest, as two
    // clock reads could straddle a second. The digest covers path, method, body, time and secret
    // in that order. signedBody is separate from what the caller sends, so a test can sign one
    // body and send another.
    const std::string t = std::to_string(stamp);
    return {{"time", t}, {"key", key}, {"sign", md5(path + method + signedBody + t + secret)}};
}

// The whole target, query included, is the content that the QEL-2 signature covers. It has to be
// signed and sent as the same bytes, so tests build it once, keep it in a variable and use that
// for both.
std::string authorizeTarget(const std::string& appId = "AK31415926BDFHJM")
{
    return "/oauthapi/v2/authorize?response_type=code&appid=" + appId +
           "&autologin=true&redirect_uri=&scope=get_user_info,pay_order&state=null";
}

} // namespace

// Qt Test runs the private slots in the order declared, and pairs a slot with the table slot of
// the same name plus "_data". init() and cleanup() run around each data row as well, so a row
// starts with its own simulator, and faults or grants set up in one row are not carried into the
// next.
class TestServiceSim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void httpDateIsEnglish();
    void qel2Authorize_data();
    void qel2Authorize();
    void qel2EmptyContent_data();
    void qel2EmptyContent();
    void openPlatSignature_data();
    void openPlatSignature();
    void grantsPerUserAndApp();
    void qtClientRequests();
    void loginCodeBindsDataStoreSession();
    void dataStoreAnswers_data();
    void dataStoreAnswers();
    void templateLookup_data();
    void templateLookup();
    void appSessionInfoAndPackages();
    void ownPackages();
    void ownPackageRefused_data();
    void ownPackageRefused();
    void faults_data();
    void faults();
    void faultControlPath();
    void stopEndsDelayedAnswers();
    void tlsWithTestCa();
    void printedLinesHoldNoSecrets();
    void credentialsFile_data();
    void credentialsFile();
    void programWritesPortFile();
    void programServesOwnPackage();

private:
    // Returns the session id, or an empty string when the sign-in is refused or gets no answer.
    // The defaults are one of the demo accounts; loginCodeBindsDataStoreSession() uses a second
    // one to cross the sessions.
    std::string signIn(const std::string& user = "10001",
                       const std::string& password = "demo10001");
    std::string loginCode(const std::string& sid);
    // The body is taken by value because the common client fields are added to it before sending;
    // the caller's object stays as it was.
    httplib::Result dsPost(const std::string& path, QJsonObject body, const std::string& sid);
    // The app information as the chooser asks for it, after the session step.
    QJsonObject appInfo(const std::string& appId, const std::string& sid);

    // The simulator holds a log sink that captures this object. Members are destroyed in reverse
    // order, so linesMutex and lines would go before sim; cleanup() therefore drops sim explicitly
    // while both still exist.
    std::unique_ptr<ServiceSim> sim;
    std::unique_ptr<httplib::Client> client;
    // Guards lines. While the test thread blocks in a client call, the simulator answers on
    // another thread, so the sink can append at a moment when the test would be reading.
    std::mutex linesMutex;
    std::vector<std::string> lines;
};

// Runs before each test function and each data row. A failed QVERIFY here makes Qt skip that test,
// so the tests can take a listening simulator for granted.
void TestServiceSim::init()
{
    ServiceSim::Options o;
    o.credentials = testCredentials();
    o.logSink = [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.push_back(line);
    };
    sim = std::make_unique<ServiceSim>(o);
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The real number
    // is known only after start(), hence the client is built afterwards from port().
    QVERIFY2(sim->start(0), sim->lastError().c_str());
    QVERIFY(sim->port() != 0);
    client = std::make_unique<httplib::Client>("127.0.0.1", sim->port());
    client->set_read_timeout(10, 0);
    client->set_url_encode(false); // send targets byte for byte, as the plug-in does
}

// The order matters: the client goes before the server it points at, and the simulator before the
// lines that its sink appends to. Clearing the lines last keeps anything logged during shutdown
// out of the next test.
void TestServiceSim::cleanup()
{
    client.reset();
    sim.reset();
    lines.clear();
}

std::string TestServiceSim::signIn(const std::string& user, const std::string& password)
{
    // The JSON is glued together from the arguments without escaping, so a user id or password
    // with a quote or backslash would produce a broken body.
    auto r = client->Post("/account/v1/signin",
                          "{\"userid\":\"" + user + "\",\"password\":\"" + password + "\"}",
                          "application/json");
    if (!r || r->status != 200)
        return std::string();
    // A reply without session_id also ends up as an empty string, so callers need to test just for
    // emptiness.
    return jsonOf(r->body).value("session_id").toString().toStdString();
}

// Runs the signed authorize step for an existing session and returns the one-time code. The HTTP
// status is not looked at, because a refusal also answers 200; it is recognised by the missing
// "code", which gives an empty string here.
std::string TestServiceSim::loginCode(const std::string& sid)
{
    const std::string target = authorizeTarget();
    httplib::Headers h =
        qel2Headers(kCloudId, kCloudSecret, target, ServiceSim::httpDate(time(nullptr)));
    // The cookie is added after signing, as it is not among the signed parts. That lets the same
    // signature helper serve requests with and without a session.
    h.emplace("Cookie", "qel_sid=" + sid);
    auto r = client->Get(target.c_str(), h);
    if (!r)
        return std::string();
    return jsonOf(r->body).value("code").toString().toStdString();
}

httplib::Result TestServiceSim::dsPost(const std::string& path, QJsonObject body,
                                       const std::string& sid)
{
    // insert() replaces an existing key, so a test cannot override these three fields through its
    // own body.
    body.insert("platform", "pc");
    body.insert("source", "zivivad");
    body.insert("version", "11.1.0.1");
    const std::string text = QJsonDocument(body).toJson().toStdString(); // indented, as sent
    return client->Post(path.c_str(), {{"Cookie", "qel_sid=" + sid}}, text,
                        "application/json; charset=utf-8");
}

// Performs the two steps in their required order: the session step returns a Set-Cookie value, and
// the information step has to present it next to qel_sid. The whole value is appended, attributes
// included, since that is how the chooser builds its cookie.
QJsonObject TestServiceSim::appInfo(const std::string& appId, const std::string& sid)
{
    const std::string c =
        client->Get(("/app/session?appid=" + appId).c_str(), {{"Cookie", "qel_sid=" + sid}})
            ->get_header_value("Set-Cookie");
    auto r =
        client->Get(("/app/info?appid=" + appId).c_str(), {{"Cookie", "qel_sid=" + sid + ";" + c}});
    return r ? jsonOf(r->body) : QJsonObject();
}

void TestServiceSim::httpDateIsEnglish()
{
    // Worked through: 1709596800 is midnight at the start of 5 March 2024, and the remaining 32823
    // seconds are 9 hours, 7 minutes and 3 seconds. Day, hour, minute and second are all below
    // ten, so the zero padding is checked too, next to the English names.
    QCOMPARE(ServiceSim::httpDate(1709629623), std::string("Tue, 05 Mar 2024 09:07:03 GMT"));
}

void TestServiceSim::qel2Authorize_data()
{
    QTest::addColumn<QString>("accessId");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("tamper"); // which header to spoil after signing
    QTest::addColumn<bool>("simHasCredentials");
    QTest::addColumn<bool>("accepted");

    // Taken once, when the table is built, and shared by the rows that need a fresh date. The rows
    // have to run soon after, or the date would age towards the refusal that the stale row
    // expects.
    const QString now = QString::fromStdString(ServiceSim::httpDate(time(nullptr)));
    QTest::newRow("correct") << kCloudId << kCloudSecret << now << "" << true << true;
    QTest::newRow("wrong secret") << kCloudId << "other" << now << "" << true << false;
    QTest::newRow("unknown access id") << "someone" << kCloudSecret << now << "" << true << false;
    QTest::newRow("empty credentials") << ""
                                       << "" << now << "" << true << false;
    // With no secret on either side, both would compute the same digest, so a bare comparison
    // would accept this request. The row requires a simulator without credentials to refuse all
    // the same.
    QTest::newRow("simulator without credentials") << ""
                                                   << "" << now << "" << false << false;
    // In this row and the next the signature is computed over the proper headers and one header is
    // swapped afterwards, so the request itself disagrees with its signature.
    QTest::newRow("content md5 of other content")
        << kCloudId << kCloudSecret << now << "Content-Md5" << true << false;
    QTest::newRow("other content type")
        << kCloudId << kCloudSecret << now << "Content-Type" << true << false;
    // A date formatted in a German locale does not verify, even signed correctly.
    QTest::newRow("german date") << kCloudId << kCloudSecret
                                 << QLocale(QLocale::German)
                                            .toString(QDateTime::currentDateTimeUtc(),
                                                      "ddd, dd MMM yyyy hh:mm:ss") +
                                        " GMT"
                                 << "" << true << false;
    // Signed correctly over a date one hour back. Only the age of the date can cause the refusal,
    // which shows that a valid digest alone is not enough.
    QTest::newRow("stale date") << kCloudId << kCloudSecret
                                << QString::fromStdString(
                                       ServiceSim::httpDate(time(nullptr) - 3600))
                                << "" << true << false;
}

void TestServiceSim::qel2Authorize()
{
    QFETCH(QString, accessId);
    QFETCH(QString, secret);
    QFETCH(QString, date);
    QFETCH(QString, tamper);
    QFETCH(bool, simHasCredentials);
    QFETCH(bool, accepted);
    if (!simHasCredentials)
        sim->setCredentials({});

    // Signing in first keeps a missing session out of the picture: the authorize step gives no
    // code without one, and a refused row would then pass for the wrong reason.
    const std::string sid = signIn();
    const std::string target = authorizeTarget();
    httplib::Headers h =
        qel2Headers(accessId.toStdString(), secret.toStdString(), target, date.toStdString());
    if (!tamper.isEmpty()) {
        // The header has to be erased before it is added again, because httplib keeps headers in a
        // multimap; emplace() alone would send both the right and the spoiled value.
        h.erase(tamper.toStdString());
        h.emplace(tamper.toStdString(),
                  tamper == "Content-Md5" ? md5(target + "x") : std::string("application/json"));
    }
    h.emplace("Cookie", "qel_sid=" + sid);
    auto r = client->Get(target.c_str(), h);
    QVERIFY(r);
    // A refused signature still answers HTTP 200. The outcome is in the "result" field of the body
    // and in the signature check recorded with the logged request.
    QCOMPARE(r->status, 200);
    const QJsonObject reply = jsonOf(r->body);
    const auto logged = sim->lastRequest("/oauthapi/v2/authorize");
    QVERIFY(logged);
    // The scheme is recorded for refused requests as well, so a log reader can tell a bad QEL-2
    // signature from a request that was not signed.
    QCOMPARE(logged->signature.scheme, ServiceSim::Scheme::Qel2);
    QVERIFY2(logged->signature.ok == accepted, logged->signature.reason.c_str());
    if (accepted) {
        QCOMPARE(reply.value("result").toInt(-1), 0);
        QVERIFY(!reply.value("code").toString().isEmpty());
    } else {
        // Here toInt() keeps its default of 0 on purpose: a reply without "result" reads as 0 and
        // fails the check, so a refusal must carry an explicit code. The accepted branch uses -1
        // for the mirror-image reason.
        QVERIFY(reply.value("result").toInt() != 0);
        QVERIFY(!reply.contains("code"));
        QVERIFY(!logged->signature.reason.empty());
    }
}

void TestServiceSim::qel2EmptyContent_data()
{
    QTest::addColumn<QString>("contentMd5");
    QTest::addColumn<bool>("accepted");
    // Empty content: "Content-Md5" is sent empty and the digest covers secret, type, date.
    QTest::newRow("empty md5") << "" << true;
    // This request is consistent in itself, as the same MD5 is sent and hashed into the signature.
    // It is refused solely because empty content has to go with an empty field.
    QTest::newRow("md5 of the empty text") << QString::fromStdString(md5("")) << false;
}

void TestServiceSim::qel2EmptyContent()
{
    QFETCH(QString, contentMd5);
    QFETCH(bool, accepted);
    const std::string date = ServiceSim::httpDate(time(nullptr));
    const std::string m = contentMd5.toStdString();
    // The headers are written out here because qel2Headers() picks the Content-Md5 value itself
    // and could not produce the refused row.
    httplib::Headers h = {{"Date", date},
                          {"Content-Md5", m},
                          {"Content-Type", kFormType},
                          {"Authorization", std::string("QEL-2:") + kCloudId + ":" +
                                                sha1(kCloudSecret + m + kFormType + date)}};
    auto r = client->Post("/oauthapi/v2/qel2_check", h, "", kFormType);
    QVERIFY(r);
    // The missing-field default of -1 counts as a refusal. The next check compares the simulator's
    // own verdict with the same expectation, so the reply and the log cannot disagree unnoticed.
    QVERIFY2((jsonOf(r->body).value("result").toInt(-1) == 0) == accepted, r->body.c_str());
    QVERIFY2(sim->lastRequest()->signature.ok == accepted,
             sim->lastRequest()->signature.reason.c_str());
}

void TestServiceSim::openPlatSignature_data()
{
    // The sent and the signed values have separate columns for method and body. A row spoils the
    // signature by letting one pair differ, while "age" moves the time stamp back by that many
    // seconds.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("signedMethod");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("body");       // sent
    QTest::addColumn<QString>("signedBody"); // signed
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("accepted");

    const QString body = "{\"appid\":\"app_full\",\"power\":[\"scope.userInfo\"],\"userid\":10001}";
    QTest::newRow("correct PUT") << "PUT"
                                 << "PUT" << kOpenId << kOpenSecret << body << body << 0 << true;
    QTest::newRow("wrong secret") << "PUT"
                                  << "PUT" << kOpenId << "x" << body << body << 0 << false;
    QTest::newRow("unknown key") << "PUT"
                                 << "PUT"
                                 << "nobody" << kOpenSecret << body << body << 0 << false;
    QTest::newRow("empty credentials") << "PUT"
                                       << "PUT"
                                       << ""
                                       << "" << body << body << 0 << false;
    QTest::newRow("other method signed")
        << "DELETE"
        << "PUT" << kOpenId << kOpenSecret << body << body << 0 << false;
    // One trailing space is enough to change the digest, so the simulator has to check the raw
    // bytes it received and not a parsed and rewritten form of the JSON.
    QTest::newRow("other body signed")
        << "PUT"
        << "PUT" << kOpenId << kOpenSecret << body << body + " " << 0 << false;
    // The digest is right for the time it carries, but that time is an hour old, so the refusal
    // can come only from the age check.
    QTest::newRow("stale time") << "PUT"
                                << "PUT" << kOpenId << kOpenSecret << body << body << 3600 << false;
    // A write without parameters goes out bodiless but is signed over "{}".
    QTest::newRow("no body, signed over {}") << "DELETE"
                                             << "DELETE" << kOpenId << kOpenSecret << ""
                                             << "{}" << 0 << true;
    QTest::newRow("no body, signed over nothing") << "DELETE"
                                                  << "DELETE" << kOpenId << kOpenSecret << ""
                                                  << "" << 0 << false;
}

void TestServiceSim::openPlatSignature()
{
    QFETCH(QString, method);
    QFETCH(QString, signedMethod);
    QFETCH(QString, key);
    QFETCH(QString, secret);
    QFETCH(QString, body);
    QFETCH(QString, signedBody);
    QFETCH(int, age);
    QFETCH(bool, accepted);

    // The request is assembled by hand because the method varies by row, and because the bodiless
    // rows must go out without a Content-Type.
    httplib::Request req;
    req.method = method.toStdString();
    req.path = "/app/empower";
    req.headers =
        openHeaders(key.toStdString(), secret.toStdString(), "/app/empower",
                    signedMethod.toStdString(), signedBody.toStdString(), time(nullptr) - age);
    req.body = body.toStdString();
    if (!body.isEmpty())
        req.set_header("Content-Type", "application/json");
    auto r = client->send(req);
    QVERIFY(r);
    const auto logged = sim->lastRequest("/app/empower");
    QVERIFY(logged);
    QCOMPARE(logged->signature.scheme, ServiceSim::Scheme::OpenPlat);
    QCOMPARE(logged->signature.ok, accepted);
    const int status = jsonOf(r->body).value("status").toInt(-1);
    // The signature is judged before the parameters. The bodiless row signed over nothing lacks an
    // app id as well, yet has to answer 1001 and not 1002.
    if (!accepted)
        QCOMPARE(status, 1001);
    else if (body.isEmpty())
        QCOMPARE(status, 1002); // signature fine, but no appid/userid to act on
    else
        QCOMPARE(status, 0);
}

void TestServiceSim::grantsPerUserAndApp()
{
    // Signs exactly the body it sends and stamps each call with the current time. An unanswered
    // request gives an empty object, which the toInt(-1) checks below read as a failure.
    auto send = [this](const std::string& method, const std::string& body) {
        httplib::Request req;
        req.method = method;
        req.path = "/app/empower";
        req.headers = openHeaders(kOpenId, kOpenSecret, "/app/empower", method, body);
        req.body = body;
        auto r = client->send(req);
        return r ? jsonOf(r->body) : QJsonObject();
    };
    const std::string big = "9007199254740993"; // 2^53 + 1: a double would make it ...992
    // The id is spliced in as text so its digits reach the simulator exactly; passing it through a
    // floating-point number on the way would already lose the last digit.
    const std::string put = "{\"appid\":\"AK31415926BDFHJM\",\"power\":[\"scope.userInfo\"],"
                            "\"userid\":" +
                            big + "}";
    QCOMPARE(send("PUT", put).value("status").toInt(-1), 0);
    // A second PUT adds to the grants and does not replace them. Both scopes are expected
    // afterwards, in the order in which they were granted.
    QCOMPARE(send("PUT", "{\"appid\":\"AK31415926BDFHJM\",\"power\":[\"scope.cloudDrive\"],"
                         "\"userid\":" +
                             big + "}")
                 .value("status")
                 .toInt(-1),
             0);
    QCOMPARE(sim->grants(big, "AK31415926BDFHJM"),
             (std::vector<std::string>{"scope.userInfo", "scope.cloudDrive"}));
    // 2^53 + 1 rounds to 2^53 when held in a double, so a simulator that parsed ids that way would
    // have filed the grants under this neighbour. It must have none.
    QVERIFY(sim->grants("9007199254740992", "AK31415926BDFHJM").empty());
    QVERIFY(sim->grants(big, "app_full").empty());

    QJsonObject q = send("POST", "{\"appid\":\"AK31415926BDFHJM\",\"userid\":" + big + "}");
    QCOMPARE(q.value("status").toInt(-1), 0);
    QCOMPARE(q.value("power").toArray(), QJsonArray({"scope.userInfo", "scope.cloudDrive"}));

    // The body of the first PUT is reused, so only scope.userInfo is revoked. The query that
    // follows shows that the other scope survives.
    QCOMPARE(send("DELETE", put).value("status").toInt(-1), 0);
    q = send("POST", "{\"appid\":\"AK31415926BDFHJM\",\"userid\":" + big + "}");
    QCOMPARE(q.value("power").toArray(), QJsonArray({"scope.cloudDrive"}));

    // The user id must be a JSON number; a text or an unknown scope is refused.
    QCOMPARE(send("POST", "{\"appid\":\"AK31415926BDFHJM\",\"userid\":\"10001\"}")
                 .value("status")
                 .toInt(),
             1002);
    QCOMPARE(send("PUT", "{\"appid\":\"a\",\"power\":[\"scope.everything\"],\"userid\":1}")
                 .value("status")
                 .toInt(),
             1003);
}

// What a Qt client sends at the edges: an empty header, a bodiless DELETE, a GET body.
void TestServiceSim::qtClientRequests()
{
    QNetworkAccessManager nam;
    // Runs an event loop until the reply finishes, with ten seconds as the limit so that a hung
    // request fails the test and does not block it. A QVERIFY inside a lambda returns from the
    // lambda only: the test is marked as failed, but the code after the call still runs.
    auto wait = [](QNetworkReply* reply) {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(reply->isFinished());
    };
    const QString base = QString::fromStdString(sim->baseUrl());

    const std::string date = ServiceSim::httpDate(time(nullptr));
    QNetworkRequest check(QUrl(base + "/oauthapi/v2/qel2_check"));
    check.setRawHeader("Date", QByteArray::fromStdString(date));
    check.setRawHeader("Content-Md5", QByteArray("")); // a null value would drop the header
    check.setRawHeader("Content-Type", kFormType);
    check.setRawHeader("X-Escaped", "a%20b%3D");
    // The content MD5 is empty, so the digest is taken over secret, content type and date alone.
    // The simulator must also treat the empty header as present for this to verify.
    check.setRawHeader("Authorization", QByteArray("QEL-2:") + kCloudId + ":" +
                                            QByteArray::fromStdString(sha1(
                                                kCloudSecret + std::string(kFormType) + date)));
    QScopedPointer<QNetworkReply> r1(nam.post(check, QByteArray()));
    wait(r1.data());
    QCOMPARE(QJsonDocument::fromJson(r1->readAll()).object().value("result").toInt(-1), 0);
    QVERIFY(sim->lastRequest()->hasHeader("Content-Md5"));
    QCOMPARE(sim->lastRequest()->header("X-Escaped"), std::string("a%20b%3D")); // as sent

    QNetworkRequest revoke(QUrl(base + "/app/empower"));
    // The signature covers "{}" although the DELETE carries no body. This is the accepted bodiless
    // row of openPlatSignature(), this time sent by the Qt client, which adds no Content-Length.
    for (const auto& h : openHeaders(kOpenId, kOpenSecret, "/app/empower", "DELETE", "{}"))
        revoke.setRawHeader(QByteArray::fromStdString(h.first),
                            QByteArray::fromStdString(h.second));
    QScopedPointer<QNetworkReply> r2(nam.deleteResource(revoke));
    wait(r2.data());
    QCOMPARE(r2->error(), QNetworkReply::NoError);
    QVERIFY(sim->lastRequest("/app/empower")->signature.ok);
    QVERIFY(!sim->lastRequest("/app/empower")->hasHeader("Content-Length"));

    QNetworkRequest get(QUrl(base + "/super_mb/v1/mb_id_by_script_id?rmsp=r&script_id=20230817"));
    // A GET with a body is unusual but possible. The simulator has to read it off the connection,
    // or its bytes would be taken for the start of the next request.
    QScopedPointer<QNetworkReply> r3(nam.sendCustomRequest(get, "GET", "{\"a\":1}"));
    wait(r3.data());
    QCOMPARE(QJsonDocument::fromJson(r3->readAll()).object().value("data").toInt(), 4711);
    QCOMPARE(sim->lastRequest()->body, std::string("{\"a\":1}"));
    // One app spells Set-Cookie in lower case on the wire.
    const std::string sid = signIn();
    QNetworkRequest session(QUrl(base + "/app/session?appid=app_lowercookie"));
    session.setRawHeader("Cookie", QByteArray::fromStdString("qel_sid=" + sid));
    QScopedPointer<QNetworkReply> r5(nam.get(session));
    wait(r5.data());
    bool lowerCase = false;
    // The name is compared with its exact spelling, as a case-insensitive lookup would succeed for
    // either form and prove nothing.
    for (const auto& h : r5->rawHeaderPairs())
        lowerCase |= h.first == "set-cookie" && h.second.startsWith("app_ticket=");
    QVERIFY(lowerCase);

    // The connection stays usable after the body.
    QScopedPointer<QNetworkReply> r4(nam.get(get));
    wait(r4.data());
    QCOMPARE(QJsonDocument::fromJson(r4->readAll()).object().value("data").toInt(), 4711);
}

void TestServiceSim::loginCodeBindsDataStoreSession()
{
    // Returns false both when the session is not logged in and when no answer arrives, so the
    // positive checks below are the ones that show the path works.
    auto isLogin = [this](const std::string& sid) {
        auto r = dsPost("/user/v1/is_login", {{"app_id", "AK31415926BDFHJM"}}, sid);
        return r ? jsonOf(r->body).value("data").toObject().value("is_login").toBool() : false;
    };
    // Returns the reply's code, with 0 for success. A lost answer or a missing field becomes -1
    // and so counts as a refusal.
    auto login = [this](const std::string& sid, const std::string& code) {
        auto r = dsPost("/user/v1/login",
                        {{"login_code", QString::fromStdString(code)},
                         {"machine_code", "0123456789ABCDEF0123456789ABCDEF"}},
                        sid);
        return r ? jsonOf(r->body).value("code").toInt(-1) : -1;
    };

    QVERIFY(signIn("10001", "wrong").empty());
    const std::string sid = signIn();
    const std::string other = signIn("10002", "demo10002");
    QVERIFY(!sid.empty() && !other.empty() && sid != other);
    QVERIFY(loginCode("no-such-session").empty()); // the authorize step needs a session

    const std::string code = loginCode(sid);
    QVERIFY(!code.empty());
    // Signing in to the host does not by itself log the session in to the data store; that takes
    // the login code.
    QVERIFY(!isLogin(sid));
    QVERIFY(login(other, code) != 0); // another account's code (and it is used up now)
    // A new code is needed because the failed attempt by the other account has used up the first
    // one, even though it brought no login.
    const std::string code2 = loginCode(sid);
    QCOMPARE(login(sid, code2), 0);
    QCOMPARE(sim->dataStoreUser(sid), std::string("10001"));
    QVERIFY(isLogin(sid));
    QVERIFY(!isLogin(other));
    QVERIFY(!isLogin(""));
    QVERIFY(login(sid, code2) != 0); // single use

    // Signing out of the host ends the data-store login too.
    client->Post("/account/v1/signout", {{"Cookie", "qel_sid=" + sid}}, "", "application/json");
    QVERIFY(!isLogin(sid));
}

void TestServiceSim::dataStoreAnswers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body"); // for GET: the query items
    // The expected reply code. In these rows 0 comes with data, 2 stands for empty funcs, 3 for an
    // unknown func, 5 for a missing wind_code, and 6 for a value that cannot be used: a page
    // number sent as text, a broken escape, an unknown pid or reversed dates.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("check"); // a key path that must exist in "data", or empty

    QTest::newRow("funcs all") << "/data/v1/qel_funcs" << QJsonObject() << 0 << "funcs";
    QTest::newRow("funcs by name")
        << "/data/v1/qel_funcs" << QJsonObject{{"name", "close"}} << 0 << "funcs";
    // The keyword is percent-encoded inside the JSON text, so the simulator has to decode it
    // itself: 银行 arrives as %E9%93%B6%E8%A1%8C. The extra check in dataStoreAnswers() demands that
    // the names found contain the decoded word.
    QTest::newRow("search encoded keyword")
        << "/search/v1/qel_search"
        << QJsonObject{{"keyword", QString::fromUtf8(QUrl::toPercentEncoding("银行"))},
                       {"search_type", "stock"},
                       {"page_no", 1},
                       {"page_size", 5}}
        << 0 << "items";
    QTest::newRow("search page as text")
        << "/search/v1/qel_search"
        << QJsonObject{{"keyword", "600"}, {"search_type", ""}, {"page_no", "1"}, {"page_size", 5}}
        << 6 << "";
    // The second escape, %9, has just one hex digit. It has to be refused, not passed on as
    // literal text that finds nothing.
    QTest::newRow("search broken escape")
        << "/search/v1/qel_search"
        << QJsonObject{{"keyword", "%E9%9"}, {"search_type", ""}, {"page_no", 1}, {"page_size", 5}}
        << 6 << "";
    QTest::newRow("privileges all")
        << "/auth/v1/user_privilege_info" << QJsonObject{{"pid", ""}} << 0 << "privileges";
    QTest::newRow("privileges unknown pid")
        << "/auth/v1/user_privilege_info" << QJsonObject{{"pid", "nope"}} << 6 << "";
    QTest::newRow("values") << "/auth/v1/qel_notime_data_auth"
                            << QJsonObject{{"entity_type", "stock"},
                                           {"wind_code", "600000.SH"},
                                           {"funcs", "name,close,pe_ttm"}}
                            << 0 << "values";
    QTest::newRow("values empty funcs")
        << "/auth/v1/qel_notime_data_auth"
        << QJsonObject{{"entity_type", "stock"}, {"wind_code", "600000.SH"}, {"funcs", ""}} << 2
        << "";
    // One unknown name refuses the whole request, although "close" alone would be answered.
    QTest::newRow("values unknown func") << "/auth/v1/qel_notime_data_auth"
                                         << QJsonObject{{"entity_type", "stock"},
                                                        {"wind_code", "600000.SH"},
                                                        {"funcs", "close,magic"}}
                                         << 3 << "";
    QTest::newRow("values lost param")
        << "/auth/v1/qel_notime_data_auth"
        << QJsonObject{{"entity_type", "stock"}, {"funcs", "close"}} << 5 << "";
    QTest::newRow("by time") << "/auth/v1/qel_time_data_auth"
                             << QJsonObject{{"entity_type", "stock"},
                                            {"wind_code", "000001.SZ"},
                                            {"funcs", "open,close,volume"},
                                            {"start_date", "2025-03-01"},
                                            {"end_date", "2025-03-31"}}
                             << 0 << "rows";
    QTest::newRow("by time reversed") << "/auth/v1/qel_time_data_auth"
                                      << QJsonObject{{"entity_type", "stock"},
                                                     {"wind_code", "000001.SZ"},
                                                     {"funcs", "close"},
                                                     {"start_date", "2025-04-01"},
                                                     {"end_date", "2025-03-01"}}
                                      << 6 << "";
}

void TestServiceSim::dataStoreAnswers()
{
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(int, code);
    QFETCH(QString, check);

    const std::string sid = signIn();
    // The data store needs its own login, so each row goes through code and login first. HTTP 200
    // alone does not prove the login worked, as refusals use it too; the check on dataStoreUser()
    // does.
    QCOMPARE(dsPost("/user/v1/login",
                    {{"login_code", QString::fromStdString(loginCode(sid))},
                     {"machine_code", "0123456789ABCDEF0123456789ABCDEF"}},
                    sid)
                 ->status,
             200);
    QVERIFY(!sim->dataStoreUser(sid).empty());

    // These two paths are asked with GET and take their input from the query, the rest with a JSON
    // POST. A new row for another GET path has to be added here as well.
    const bool isGet = path == "/data/v1/qel_funcs" || path == "/auth/v1/user_privilege_info";
    auto r = [&] {
        if (!isGet)
            return dsPost(path.toStdString(), body, sid);
        QUrlQuery q;
        q.addQueryItem("platform", "pc");
        q.addQueryItem("source", "zivivad");
        q.addQueryItem("version", "11.1.0.1");
        // toString() turns a number into an empty string, so the rows for GET paths may hold text
        // values only.
        for (auto it = body.begin(); it != body.end(); ++it)
            q.addQueryItem(it.key(), it.value().toString());
        const std::string target = (path + "?" + q.toString(QUrl::FullyEncoded)).toStdString();
        return client->Get(target.c_str(), {{"Cookie", "qel_sid=" + sid}});
    }();
    QVERIFY(r);
    QCOMPARE(r->status, 200);
    const QJsonObject reply = jsonOf(r->body);
    QCOMPARE(reply.value("code").toInt(-1), code);
    if (!check.isEmpty())
        QVERIFY2(reply.value("data").toObject().contains(check), r->body.c_str());

    // The extra checks hang on the row's name. Renaming the row in the table without changing it
    // here would skip them silently.
    if (QTest::currentDataTag() == QByteArray("search encoded keyword")) {
        const QJsonArray items = reply["data"].toObject()["items"].toArray();
        QVERIFY(!items.isEmpty());
        for (const QJsonValue& item : items)
            QVERIFY(item.toObject()["name"].toString().contains(QString::fromUtf8("银行")));
    }
    if (QTest::currentDataTag() == QByteArray("by time")) {
        const QJsonArray rows = reply["data"].toObject()["rows"].toArray();
        // March 2025 begins on a Saturday and has 31 days, ten of them on weekends (1, 2, 8, 9,
        // 15, 16, 22, 23, 29 and 30). That leaves 21 rows, the first on Monday the 3rd.
        QCOMPARE(rows.size(), 21); // the weekdays of March 2025
        QCOMPARE(rows.first().toObject()["date"].toString(), QString("2025-03-03"));
        QVERIFY(rows.first().toObject()["close"].toDouble() > 0);
    }
}

void TestServiceSim::templateLookup_data()
{
    QTest::addColumn<QString>("scriptId");
    QTest::addColumn<QString>("msg");
    // Kept as a JSON value because one row expects text where the others expect a number. The
    // comparison includes the type, so "4711a" would not match a number.
    QTest::addColumn<QJsonValue>("data");
    QTest::newRow("4711") << "20230817"
                          << "success" << QJsonValue(4711);
    QTest::newRow("other msg") << "20230818"
                               << "template is offline" << QJsonValue(0);
    // The message says success but the id is 0, so a client cannot go by the message alone. The
    // row before it has the same id with a failure message.
    QTest::newRow("store id 0") << "20230819"
                                << "success" << QJsonValue(0);
    QTest::newRow("not a number") << "20230820"
                                  << "success" << QJsonValue("4711a");
    QTest::newRow("unknown") << "99999999"
                             << "template not found" << QJsonValue(0);
}

void TestServiceSim::templateLookup()
{
    QFETCH(QString, scriptId);
    QFETCH(QString, msg);
    QFETCH(QJsonValue, data);
    const std::string target = "/super_mb/v1/mb_id_by_script_id?rmsp=pc_zuzevaredurad_app_"
                               "11.1.0.1_00100_abc&script_id=" +
                               scriptId.toStdString();
    auto r = client->Get(target.c_str());
    QVERIFY(r);
    const QJsonObject reply = jsonOf(r->body);
    QCOMPARE(reply.value("msg").toString(), msg);
    QCOMPARE(reply.value("data"), data);

    // The store and feedback pages show their query, escaped.
    auto page = client->Get("/preview/4711?from_win=templateshareself&x=%3Cb%3E");
    QVERIFY(page && page->status == 200);
    QVERIFY(page->body.find("templateshareself") != std::string::npos);
    QVERIFY(page->body.find("<b>") == std::string::npos);
    QVERIFY(client->Get("/feedback/pc?product_id=1000007")->body.find("1000007") !=
            std::string::npos);
}

void TestServiceSim::appSessionInfoAndPackages()
{
    const std::string sid = signIn();
    // Without the session step the app information is refused.
    auto refused = client->Get("/app/info?appid=app_allmodes", {{"Cookie", "qel_sid=" + sid}});
    QCOMPARE(jsonOf(refused->body).value("status").toInt(), 1005);

    auto session = client->Get("/app/session?appid=app_allmodes", {{"Cookie", "qel_sid=" + sid}});
    QVERIFY(session);
    QCOMPARE(jsonOf(session->body).value("status").toInt(-1), 0);
    const std::string setCookie = session->get_header_value("Set-Cookie");
    QVERIFY(!setCookie.empty());
    QVERIFY(client->Get("/app/session?appid=app_allmodes")->body.find("\"status\":1003") !=
            std::string::npos);

    // The cookie as the chooser builds it: "qel_sid=%1;%2" with the whole Set-Cookie value.
    const httplib::Headers cookie = {{"Cookie", "qel_sid=" + sid + ";" + setCookie}};
    auto info = client->Get("/app/info?appid=app_allmodes", cookie);
    QVERIFY(info);
    const QJsonObject reply = jsonOf(info->body);
    QCOMPARE(reply.value("status").toInt(-1), 0);
    const QJsonObject result = reply.value("result").toObject();
    QCOMPARE(result.value("minjs").toString(), QString("2.1"));
    // A set ignores order and repetition, so several packages may share a status. The comparison
    // still fails if one of the six values is missing or a new one appears.
    QSet<int> modes;
    // At least one package has to offer both a full archive and a URL, so that a client's choice
    // between the two can be exercised.
    bool fullBesideUrl = false;
    for (const QJsonValue& v : result.value("urls").toArray()) {
        const QJsonObject pkg = v.toObject();
        modes.insert(pkg.value("status").toInt());
        fullBesideUrl |= pkg.contains("fullpkg") && pkg.contains("url");
    }
    QCOMPARE(modes, (QSet<int>{7, 1, 0, 6, 2, 3}));
    QVERIFY(fullBesideUrl);

    // Full packages: the served file's MD5 is the advertised one (any case), except the
    // damaged package; the climbing package holds "../evil".
    auto packageOf = [&](const std::string& appId) {
        const std::string c =
            client->Get(("/app/session?appid=" + appId).c_str(), {{"Cookie", "qel_sid=" + sid}})
                ->get_header_value("Set-Cookie");
        auto r = client->Get(("/app/info?appid=" + appId).c_str(),
                             {{"Cookie", "qel_sid=" + sid + ";" + c}});
        const QJsonObject pkg =
            jsonOf(r->body)["result"].toObject()["urls"].toArray().first().toObject();
        const QUrl url(pkg["fullpkg"].toString());
        auto file = client->Get(url.path().toStdString().c_str());
        return std::make_pair(pkg["md5"].toString(), file ? file->body : std::string());
    };
    auto full = packageOf("app_full");
    QCOMPARE(full.first.toLower(), QString::fromStdString(md5(full.second)));
    // "PK" are the first two bytes of a zip archive, so a matching MD5 over something like an
    // error page would not get through.
    QVERIFY(full.second.compare(0, 2, "PK") == 0);
    auto damaged = packageOf("app_damaged");
    QVERIFY(damaged.first.toLower() != QString::fromStdString(md5(damaged.second)));
    auto evil = packageOf("app_evil");
    QCOMPARE(evil.first, QString::fromStdString(md5(evil.second)));
    // Zip archives keep entry names as plain bytes in their headers, so the climbing name can be
    // found without unpacking.
    QVERIFY(evil.second.find("../evil") != std::string::npos);
}

namespace
{

// Creates the parent folders as needed and replaces earlier contents, which lets ownPackages()
// edit a file by writing it again. If the file cannot be opened, QVERIFY marks the test as failed
// but returns from this helper only.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

void TestServiceSim::ownPackages()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("watch");
    writeFile(folder + "/index.html", "<!doctype html><script src=js/app.js></script>");
    writeFile(folder + "/js/app.js", "console.log('one');\n");
    const std::string zip = simfiles::makeZip({{"index.html", "<p>zipped</p>"}});
    writeFile(dir.filePath("watch.zip"), QByteArray::fromStdString(zip));
    ServiceSim::Options o;
    o.credentials = testCredentials();
    // One app id with two versions, the first from a folder that the simulator has to pack and the
    // second from a ready archive. The same id is allowed as long as the version differs.
    o.ownPackages = {{"my.watch_list-2", "1.0.0", folder.toStdString()},
                     {"my.watch_list-2", "2.0.0-beta", dir.filePath("watch.zip").toStdString()}};
    // Replaces the simulator from init(), as the packages are given through the options. The
    // client has to be rebuilt too, since the new simulator listens on another port.
    sim = std::make_unique<ServiceSim>(o);
    QVERIFY2(sim->start(0), sim->lastError().c_str());
    client = std::make_unique<httplib::Client>("127.0.0.1", sim->port());
    const std::string sid = signIn();

    // Listed as full test packages (supported whatever the client), in the order given,
    // each with the MD5 of the bytes the CDN serves.
    auto packages = [&] {
        const QJsonObject reply = appInfo("my.watch_list-2", sid);
        QVector<std::pair<QJsonObject, std::string>> out;
        for (const QJsonValue& v : reply["result"].toObject()["urls"].toArray()) {
            const QJsonObject pkg = v.toObject();
            auto file = client->Get(QUrl(pkg["fullpkg"].toString()).path().toStdString().c_str());
            out.append({pkg, file && file->status == 200 ? file->body : std::string()});
        }
        return out;
    };
    auto listed = packages();
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0].first["appver"].toString(), QString("1.0.0"));
    QCOMPARE(listed[1].first["appver"].toString(), QString("2.0.0-beta"));
    for (const auto& p : listed) {
        QCOMPARE(p.first["status"].toInt(), 7);
        QVERIFY(!p.first.contains("url"));
        QCOMPARE(p.first["md5"].toString(), QString::fromStdString(md5(p.second)));
    }
    // A ready archive is served byte for byte and not repacked, so an MD5 the user computed
    // beforehand stays valid.
    QCOMPARE(listed[1].second, zip);
    const std::string first = listed[0].second;
    QVERIFY(first.compare(0, 2, "PK") == 0);
    QVERIFY(first.find("js/app.js") != std::string::npos);

    // An edit shows at the next listing; the old file is gone.
    writeFile(folder + "/js/app.js", "console.log('two');\n");
    listed = packages();
    QVERIFY(listed[0].second != first);
    // Finding the text in the raw bytes relies on the archive storing this entry uncompressed.
    QVERIFY(listed[0].second.find("two") != std::string::npos);
    // The address contains the MD5 of the contents, so an edited folder gets a new address. Asking
    // for the old one must give 404 and not the new bytes under an outdated digest.
    const QString oldPath =
        "/cdn/apps/own/my.watch_list-2/1.0.0/" + QString::fromStdString(md5(first)) + ".zip";
    QCOMPARE(client->Get(oldPath.toStdString().c_str())->status, 404);

    // A folder that went away: the listing says why.
    QVERIFY(QDir(folder).removeRecursively());
    const QJsonObject gone = appInfo("my.watch_list-2", sid);
    QCOMPARE(gone["status"].toInt(), 1006);
    QVERIFY(gone["msg"].toString().contains("1.0.0"));
    QVERIFY(gone["msg"].toString().contains("no such file or folder"));
}

void TestServiceSim::ownPackageRefused_data()
{
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("file"); // in the fixture folder
    // A part of the message and not the whole, so the wording around it can change without
    // touching the table.
    QTest::addColumn<QString>("error");
    QTest::newRow("space in id") << "my app"
                                 << "1.0"
                                 << "good"
                                 << "the app id may hold";
    QTest::newRow("built-in id") << "app_full"
                                 << "1.0"
                                 << "good"
                                 << "one of the simulator's";
    QTest::newRow("slash in version") << "mine"
                                      << "1/0"
                                      << "good"
                                      << "the version may hold";
    // The version becomes a folder in the download path, as the address in ownPackages() shows, so
    // ".." would climb out of the app's own folder.
    QTest::newRow("climbing version") << "mine"
                                      << ".."
                                      << "good"
                                      << "the version may hold";
    QTest::newRow("given twice") << "twice"
                                 << "1.0"
                                 << "good"
                                 << "given twice";
    QTest::newRow("missing") << "mine"
                             << "1.0"
                             << "missing"
                             << "no such file or folder";
    // The fixture has an index.html one level down, in a subfolder. That does not count: the file
    // has to be at the top.
    QTest::newRow("no index.html") << "mine"
                                   << "1.0"
                                   << "noindex"
                                   << "no index.html at its top";
    QTest::newRow("not a zip") << "mine"
                               << "1.0"
                               << "text.zip"
                               << "not a zip archive";
}

void TestServiceSim::ownPackageRefused()
{
    QFETCH(QString, appId);
    QFETCH(QString, version);
    QFETCH(QString, file);
    QFETCH(QString, error);
    QTemporaryDir dir;
    writeFile(dir.filePath("good/index.html"), "<p>good</p>");
    writeFile(dir.filePath("noindex/sub/index.html"), "<p>one level down</p>");
    writeFile(dir.filePath("text.zip"), "this is text\n");
    ServiceSim::Options o;
    o.ownPackages = {
        {appId.toStdString(), version.toStdString(), dir.filePath(file).toStdString()}};
    // The app id "twice" doubles as a switch: the same entry is added a second time, so id and
    // version collide while each entry is valid by itself.
    if (appId == "twice")
        o.ownPackages.push_back(o.ownPackages.front());
    // A simulator of its own, as start() has to fail here; the one from init() keeps running
    // beside it. The refusal must come from start() with a message, leaving nothing listening.
    ServiceSim refused(o);
    QVERIFY(!refused.start(0));
    QVERIFY2(refused.lastError().find(error.toStdString()) != std::string::npos,
             refused.lastError().c_str());
    QVERIFY(!refused.isRunning());
}

void TestServiceSim::faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("once");
    QTest::newRow("status") << "/super_mb/v1/mb_id_by_script_id"
                            << "status" << false;
    QTest::newRow("status once") << "/super_mb/v1/mb_id_by_script_id"
                                 << "status" << true;
    QTest::newRow("malformed") << "/super_mb/v1/mb_id_by_script_id"
                               << "malformed" << false;
    QTest::newRow("drop") << "/super_mb/v1/mb_id_by_script_id"
                          << "drop" << false;
    QTest::newRow("delay") << "/super_mb/v1/mb_id_by_script_id"
                           << "delay" << false;
    // A trailing "*" makes the path a prefix, so this fault applies to the archive below it. The
    // other rows give the full path without its query.
    QTest::newRow("damage by prefix") << "/cdn/apps/*"
                                      << "damage" << false;
    QTest::newRow("replaced body") << "/super_mb/v1/mb_id_by_script_id"
                                   << "body" << true;
}

void TestServiceSim::faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(bool, once);
    const bool cdn = path.startsWith("/cdn/");
    const std::string target =
        cdn ? "/cdn/apps/full.zip" : "/super_mb/v1/mb_id_by_script_id?rmsp=r&script_id=20230817";
    // Fetched before any fault is set and used as the reference: "delay" must return the same
    // body, "damage" a different one of equal length, and clearing the faults must bring it back.
    const std::string intact = client->Get(target.c_str())->body;

    ServiceSim::Fault f;
    f.path = path.toStdString();
    f.once = once;
    if (kind == "status")
        f.status = 503;
    else if (kind == "malformed")
        f.malformed = true;
    else if (kind == "drop")
        f.drop = true;
    else if (kind == "delay")
        f.delayMs = 300;
    else if (kind == "body") {
        f.replaceBody = true;
        f.body = "[1,2]";
        f.headers = {{"X-Extra", "yes"}};
    } else
        f.damage = true;
    sim->addFault(f);
    // A fault for another method leaves this request alone.
    ServiceSim::Fault other;
    other.path = f.path;
    other.method = "POST";
    other.status = 500;
    sim->addFault(other);

    // Whether an answer shows the fault; the second request shows it unless "once".
    auto faulted = [&](const httplib::Result& r, qint64 elapsedMs) {
        if (kind == "drop")
            return !r || r->body.size() < 64;
        if (!r)
            return false;
        if (kind == "status")
            return r->status == 503;
        if (kind == "malformed")
            return r->status == 200 &&
                   QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).isNull();
        if (kind == "delay")
            return elapsedMs >= 300 && r->body == intact;
        if (kind == "body")
            return r->body == "[1,2]" && r->get_header_value("X-Extra") == "yes";
        return r->body.size() == intact.size() && r->body != intact;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        QElapsedTimer timer;
        timer.start();
        auto r = client->Get(target.c_str());
        // The first request must show the fault in each row. The second must show it if "once" is
        // false and be normal if it is true.
        QCOMPARE(faulted(r, timer.elapsed()), attempt == 0 || !once);
        // Nothing complete was sent for a dropped request, so it is logged with status 0 in place
        // of an HTTP status.
        if (attempt == 0 && kind == "drop")
            QCOMPARE(sim->lastRequest()->status, 0);
    }

    sim->clearFaults();
    QCOMPARE(client->Get(target.c_str())->body, intact);
}

void TestServiceSim::faultControlPath()
{
    // The same switches, set over HTTP, for callers outside this process. The fault is meant for
    // one use: the first request below gets the 502 and the identical second one is answered
    // normally.
    auto add = client->Post("/_sim/fault", "{\"path\":\"/app/*\",\"status\":502,\"once\":true}",
                            "application/json");
    QVERIFY(add && add->status == 200);
    QVERIFY(jsonOf(add->body).value("id").toInt() > 0);
    QCOMPARE(client->Get("/app/info?appid=app_url")->status, 502);
    QCOMPARE(client->Get("/app/info?appid=app_url")->status, 200);
    // A fault without a path is refused with 400, as there would be nothing to match requests
    // against.
    QCOMPARE(client->Post("/_sim/fault", "{}", "application/json")->status, 400);
    // Control requests are not logged as service traffic.
    for (const auto& logged : sim->requests())
        QVERIFY(logged.path.rfind("/_sim/", 0) != 0);
}

void TestServiceSim::stopEndsDelayedAnswers()
{
    // A test that delays past a client's time-out must not leave stop() waiting it out.
    ServiceSim::Fault slow;
    slow.path = "/feedback/pc";
    slow.delayMs = 60000;
    sim->addFault(slow);
    // The call blocks for as long as the answer is delayed, so it runs on a thread with its own
    // client. The port is copied into the lambda, which keeps the thread from touching sim while
    // stop() runs. The read time-out of 120 seconds exceeds the 60-second delay, so the client
    // cannot end the wait by giving up first.
    std::thread caller([port = sim->port()] {
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        c.set_read_timeout(120, 0);
        c.Get("/feedback/pc");
    });
    // If stop() ran before the request arrived, there would be no delayed answer to end and the
    // test would prove nothing.
    QTest::qWait(300); // let the request reach the handler
    QElapsedTimer timer;
    timer.start();
    sim->stop();
    // The thread is joined before any check, since a failed QVERIFY returns from the function and
    // destroying a joinable std::thread ends the program. The limit of 30 seconds is half the
    // delay, so waiting it out cannot pass.
    caller.join();
    QVERIFY2(timer.elapsed() < 30000, "stop() waited for the delay");
    // The log can still be read after stop(), and the request that was cut short appears in it
    // exactly once.
    QCOMPARE(sim->requests("/feedback/pc").size(), size_t(1));
}

void TestServiceSim::tlsWithTestCa()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    QTemporaryDir dir;
    std::string error;
    QVERIFY2(ServiceSim::makeTestCertificates(dir.path().toStdString(), &error), error.c_str());
    // The mask keeps the read bits for group and others, and both have to be off: the private key
    // is for its owner only.
    QCOMPARE(QFile(dir.filePath("server.key")).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());

    ServiceSim::Options o;
    o.credentials = testCredentials();
    o.certFile = dir.filePath("server.pem").toStdString();
    o.keyFile = dir.filePath("server.key").toStdString();
    ServiceSim tls(o);
    QVERIFY2(tls.start(0), tls.lastError().c_str());
    QVERIFY(tls.isTls());
    QVERIFY(tls.baseUrl().rfind("https://127.0.0.1:", 0) == 0);

    // Fetches one page with or without the test authority among the accepted ones and returns the
    // error and the body. On a time-out the unfinished reply may still report no error, so the
    // success case checks the body as well.
    auto fetch = [&](bool withCa, const QString& host) {
        QNetworkAccessManager nam; // its own, so no connection is reused between cases
        QNetworkRequest request(QUrl(QString("https://%1:%2/super_mb/v1/mb_id_by_script_id"
                                             "?rmsp=r&script_id=20230817")
                                         .arg(host)
                                         .arg(tls.port())));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (withCa)
            config.setCaCertificates(QSslCertificate::fromPath(dir.filePath("ca.pem")));
        request.setSslConfiguration(config);
        QNetworkReply* reply = nam.get(request);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const auto result = std::make_pair(reply->error(), reply->readAll());
        reply->deleteLater();
        return result;
    };
    // Both spellings must verify, so the certificate has to cover the IP address and the host
    // name.
    for (const QString host : {"127.0.0.1", "localhost"}) {
        const auto ok = fetch(true, host);
        QCOMPARE(ok.first, QNetworkReply::NoError);
        QCOMPARE(QJsonDocument::fromJson(ok.second).object().value("data").toInt(), 4711);
    }
    // The counterpart to the loop above: without the test authority the connection must fail. This
    // shows that the earlier successes came from certificate verification and not from a client
    // that accepts anything.
    QVERIFY(fetch(false, "127.0.0.1").first != QNetworkReply::NoError);
}

// Puts each kind of secret into play once, in bodies, cookies, a query and signatures, and then
// searches the printed lines and the request list for the exact values.
void TestServiceSim::printedLinesHoldNoSecrets()
{
    const std::string password = "demo10001";
    const std::string sid = signIn("10001", password);
    const std::string code = loginCode(sid);
    QVERIFY(!code.empty());
    dsPost("/user/v1/login", {{"login_code", QString::fromStdString(code)}, {"machine_code", "M"}},
           sid);
    // Secrets in a query are hidden too.
    client->Get(("/feedback/pc?session_id=" + sid + "&code=" + code + "&x=1").c_str(),
                {{"Cookie", "qel_sid=" + sid}});
    const std::string session =
        client->Get("/app/session?appid=app_url", {{"Cookie", "qel_sid=" + sid}})
            ->get_header_value("Set-Cookie");
    // The prefix "app_ticket=" is 11 characters long. For "app_ticket=abc; Path=/" the semicolon
    // is at 14, so the length is 3 and the result is "abc".
    const std::string ticket = session.substr(11, session.find(';') - 11);
    // A signed write, so the open-platform secret was in play.
    const std::string put =
        "{\"appid\":\"app_url\",\"power\":[\"scope.userInfo\"],\"userid\":10001}";
    QCOMPARE(client->Put("/app/empower",
                         openHeaders(kOpenId, kOpenSecret, "/app/empower", "PUT", put), put,
                         "application/json")
                     ->body.find("\"status\":0") != std::string::npos,
             true);

    std::vector<std::string> printed;
    {
        // The lines are copied in a block of their own so the mutex is free again before the next
        // request. The sink takes the same mutex, and holding it while waiting for an answer could
        // leave both sides stuck.
        std::lock_guard<std::mutex> lock(linesMutex);
        printed = lines;
    }
    printed.push_back(client->Get("/_sim/requests")->body);
    // Six service requests have been made (sign-in, authorize, login, feedback, session and
    // empower), and the request list adds a seventh entry. Without this lower bound an empty log
    // would pass the search for secrets.
    QVERIFY(printed.size() >= 7);
    bool sawRedaction = false;
    for (const std::string& line : printed) {
        for (const std::string& secret :
             {sid, code, password, ticket, std::string(kCloudSecret), std::string(kOpenSecret)})
            QVERIFY2(line.find(secret) == std::string::npos, line.c_str());
        // The harmless x=1 has to survive next to the hidden values. This proves that the query
        // was printed and redacted, not just left out.
        sawRedaction |= line.find("session_id=<redacted>&code=<redacted>&x=1") != std::string::npos;
    }
    QVERIFY(sawRedaction);
}

void TestServiceSim::credentialsFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    // Both spellings of an entry are accepted, with and without spaces around "=", as is a comment
    // line. The JSON row carries the same four values, so the two formats must fill the same
    // fields.
    QTest::newRow("ini") << "# demo\n[cloud]\naccess_id = a\nsecret_key = b\n"
                            "[openplat]\naccess_id=c\nsecret_key=d\n"
                         << true;
    QTest::newRow("json") << "{\"cloud\":{\"access_id\":\"a\",\"secret_key\":\"b\"},"
                             "\"openplat\":{\"access_id\":\"c\",\"secret_key\":\"d\"}}"
                          << true;
    // An unknown key is an error and is not skipped, so a misspelt name is noticed at once and
    // does not show up later as a missing credential.
    QTest::newRow("ini unknown key") << "[cloud]\naccess_id=a\npassword=b\n" << false;
    QTest::newRow("json not text") << "{\"cloud\":{\"access_id\":1}}" << false;
}

void TestServiceSim::credentialsFile()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    ServiceSim::Credentials c;
    std::string error;
    QCOMPARE(simcredentials::parse(text.toStdString(), &c, &error), ok);
    if (ok) {
        QCOMPARE(c.cloudAccessId, std::string("a"));
        QCOMPARE(c.cloudSecretKey, std::string("b"));
        QCOMPARE(c.openAccessId, std::string("c"));
        QCOMPARE(c.openSecretKey, std::string("d"));
    } else {
        QVERIFY(!error.empty());
        QVERIFY(error.find("=b") == std::string::npos); // the error never quotes a value
    }
}

void TestServiceSim::programWritesPortFile()
{
    QTemporaryDir dir;
    QFile creds(dir.filePath("cred.ini"));
    QVERIFY(creds.open(QIODevice::WriteOnly));
    // The rights are narrowed to the owner before the secret is written, so the file never holds
    // it with wider ones.
    creds.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    creds.write("[cloud]\naccess_id=a\nsecret_key=hidden-cloud\n");
    creds.close();
    QProcess p;
    // Runs the real program. With port 0 the system chooses the port, and the port file is how a
    // calling script learns which one it was.
    p.start(
        TMPLHOST_BINARY_DIR "/bin/servicesim",
        {"--port", "0", "--port-file", dir.filePath("port"), "--credentials", creds.fileName()});
    QVERIFY(p.waitForStarted());
    // The file is read as soon as it exists, so the program has to make it appear with the number
    // already in it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("port")), 10000);
    QFile portFile(dir.filePath("port"));
    QVERIFY(portFile.open(QIODevice::ReadOnly));
    const int port = portFile.readAll().trimmed().toInt();
    QVERIFY(port > 0);
    httplib::Client c("127.0.0.1", port);
    auto r = c.Get("/super_mb/v1/mb_id_by_script_id?rmsp=r&script_id=20230817");
    QVERIFY(r && r->status == 200);
    // A request to terminate has to end in an orderly exit with code 0, not in death by signal.
    // Only then is the output read, so that it is complete.
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
    QVERIFY(out.contains("listening on http://127.0.0.1:" + QByteArray::number(port)));
    // The file has a [cloud] section only, so the banner has to report the other pair as absent.
    // That shows half a credentials file is accepted.
    QVERIFY(out.contains("open-platform credentials: none"));
    QVERIFY(out.contains("GET /super_mb/v1/mb_id_by_script_id"));
    QVERIFY(!out.contains("hidden-cloud"));
}

void TestServiceSim::programServesOwnPackage()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("pkg/index.html"), "<p>mine</p>");
    QProcess p;
    p.start(TMPLHOST_BINARY_DIR "/bin/servicesim",
            {"--port", "0", "--port-file", dir.filePath("port"), "--app-package", "mine", "1.2.3",
             dir.filePath("pkg")});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("port")), 10000);
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput();
    // The banner is matched as a whole line, and the two groups capture the size and the MD5 of
    // the packed archive. The dots of the version are escaped so they match only dots.
    const QRegularExpression banner("  app package mine 1\\.2\\.3: \\S+/pkg \\((\\d+) bytes, "
                                    "md5 ([0-9a-f]{32})\\)\n");
    const QRegularExpressionMatch m = banner.match(QString::fromUtf8(out));
    QVERIFY2(m.hasMatch(), out.constData());
    // Packing the same single file here must give identical bytes, so the archive may not depend
    // on file times or on the folder it came from.
    const std::string zip = simfiles::makeZip({{"index.html", "<p>mine</p>"}});
    QCOMPARE(m.captured(1).toULongLong(), static_cast<qulonglong>(zip.size()));
    QCOMPARE(m.captured(2).toStdString(), md5(zip));

    // A package that cannot be served stops the program before it listens.
    p.start(TMPLHOST_BINARY_DIR "/bin/servicesim",
            {"--port", "0", "--app-package", "mine", "1.2.3", dir.filePath("nothing")});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("servicesim: app package mine 1.2.3 (" +
                                              dir.filePath("nothing").toUtf8() +
                                              "): no such file or folder"));
}

// Provides main() with a QCoreApplication and no GUI, so the tests run without a display; the Qt
// network client still needs that application object for its event loop. The include after it
// brings in the moc output, which has to be compiled here because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestServiceSim)
#include "tst_servicesim.moc"
