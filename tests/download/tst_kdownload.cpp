// The download manager over real loopback HTTP(S) against servicesim.

#include "kattemptverdict.h"
#include "kdownloadmgr.h"
#include "kdownloadparams.h"
#include "kdownloadtask.h"
#include "kguistallmeter.h"
#include "khostconfig.h"
#include "knetworkworker.h"
#include "servicesim.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <zlib.h>

namespace
{

// data compressed with zlib's window bits: 15 + 16 gzip, 15 zlib, -15 raw deflate.
QByteArray encoded(const QByteArray& data, int windowBits)
{
    // The zeroed struct leaves zlib's allocator pointers null, which makes deflateInit2 take its
    // own defaults.
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked for after deflateInit2. With that
    // much room a single deflate call with Z_FINISH can end the stream, and no loop is needed.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    // zlib's input pointer may be declared without const, hence the cast; deflate reads the input
    // and does not write to it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Cuts off the unused tail. Left in, its zero bytes would follow the compressed stream on the
    // wire.
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// One HTTP answer exactly as given, then the connection closes: for answers that a
// well-behaved server library would not send.
class RawServer : public QTcpServer
{
public:
    // Listens at once; the caller checks isListening() before it uses url(). The answer is sent as
    // it stands, so status line, headers and blank line have to be in it.
    explicit RawServer(const QByteArray& answer) : m_answer(answer)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes the whole queue of waiting connections; nextPendingConnection() returns null
            // when it is empty.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in several reads, so the bytes are gathered until the
                    // blank line that ends the headers. The buffer belongs to the server and not
                    // to one connection, which suits a server made afresh for one request.
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    socket->write(m_answer);
                    // Closes only after the bytes already written have gone out, so the client
                    // gets the whole answer and then the end of the connection. That end matters
                    // for answers without a length.
                    socket->disconnectFromHost();
                });
                // The socket is still emitting its own signal here, so it is deleted later from
                // the event loop and not on the spot.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free port; url() reads the chosen one back.
        listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/x").arg(serverPort()); }

private:
    QByteArray m_answer;
    QByteArray m_request;
};

// One ending of one transfer. A success fills savePath and leaves error at its defaults; a failure
// does the reverse. The id tells transfers apart when one task runs several.
struct Outcome {
    TASKID id = 0;
    bool success = false;
    QString savePath;
    KDownloadErrorInfo error;
    KDownloadResponse response; // read while the signal was delivered
};

// Records every signal of a task together with what response() said at that moment.
class Recorder : public QObject
{
public:
    // The response is copied inside the slot because the task keeps just its latest answer: with
    // several transfers on one task, reading it after the wait would give the last one's data for
    // all of them.
    explicit Recorder(KDownloadTask* task)
    {
        // The braces fill Outcome by position: id, success, savePath, error, response. Reordering
        // its fields means changing both lambdas.
        connect(task, &KDownloadTask::onSuccess, this, [this, task](TASKID id, const QString& p) {
            outcomes.append({id, true, p, {}, task->response()});
        });
        connect(task, &KDownloadTask::onError, this, [this, task](TASKID id, KDownloadErrorInfo e) {
            outcomes.append({id, false, {}, e, task->response()});
        });
    }
    // Runs the event loop until the total since construction reaches count, so a second transfer
    // on the same task is awaited with waitFor(2). It returns as soon as the count is reached; a
    // test that must rule out an extra report waits a little longer and then compares the size.
    bool waitFor(int count, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return outcomes.size() >= count; }, ms);
    }
    // In order of arrival, which need not be the order in which the transfers were started.
    QList<Outcome> outcomes;
};

} // namespace

// One simulator and one manager serve all tests, while each test makes its own KDownloadTask and a
// Recorder on it. Checks look at both ends: what the task reported, and which requests the
// simulator saw.
class TestKDownload : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServiceSim> sim;
    QTemporaryDir dataDir;
    // The shared default instance, not owned here. Limits set on it outlast a test, which is why
    // init() sets them again.
    KDownloadMgr* mgr = nullptr;

    QString url(const QString& path) const { return QString::fromStdString(sim->baseUrl()) + path; }
    // Takes a transfer through its steps in order: create, attach, set options, run. Gives the
    // invalid id if the manager refuses the parameters or the task refuses the id, in which case
    // nothing was run. With timeoutMs at 0 no option is set and the manager's default time-out is
    // left to apply.
    TASKID start(KDownloadTask& task, const KDownloadParams& params, int timeoutMs = 0)
    {
        const TASKID id = mgr->createTask(params);
        // The invalid id is tested first, so attach() is not tried for a refused transfer.
        if (id == KDOWNLOAD_INVALID_TASKID || !task.attach(id, nullptr))
            return KDOWNLOAD_INVALID_TASKID;
        if (timeoutMs > 0)
            task.setOption(DO_TimeoutMs, timeoutMs);
        task.run();
        return id;
    }

private slots:
    // If a check fails here, QtTest skips the test functions, so they may rely on sim and mgr
    // being set.
    void initTestCase()
    {
        QVERIFY(dataDir.isValid());
        QFile big(dataDir.filePath("big.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 262144 bytes. Other tests count on this size: it is compared in oneTaskManyTransfers()
        // and savesToFile(), and it must stay above the 100 KiB limit used in
        // failuresEndInOneError().
        big.write(QByteArray(256 * 1024, 'x'));
        // Closing writes out what is still buffered, so the simulator serves the file at full
        // length.
        big.close();
        ServiceSim::Options options;
        options.dataDir = dataDir.path().toStdString();
        sim = std::make_unique<ServiceSim>(options);
        QVERIFY(sim->start(0));
        mgr = KDownloadMgr::defaultInstance();
        QVERIFY(mgr);
    }
    // Runs before each data row too, not just once per function. Request counts therefore start
    // from zero in every row, and a fault added by one row cannot answer the next.
    void init()
    {
        sim->clearFaults();
        sim->clearRequests();
        // Undoes the smaller limits that failuresEndInOneError() and boundsDecodedBodies() set on
        // the shared manager.
        mgr->setMaxMemoryBody(64 * 1024 * 1024);
        mgr->setMaxFileBody(qint64(1) << 30);
        mgr->setDefaultTimeout(60000);
    }

    void refusesWhatItCannotSend_data()
    {
        // Each row has one reason to be refused: the first five pair a bad address with the valid
        // operation 2, the last two a good address with an operation that is not accepted.
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("operation");
        QTest::newRow("empty") << QString() << 2;
        QTest::newRow("no scheme") << "/app/empower" << 2;
        QTest::newRow("no host") << "http://" << 2;
        QTest::newRow("ftp") << "ftp://127.0.0.1/file" << 2;
        QTest::newRow("garbage") << "http://exa mple.com/" << 2;
        QTest::newRow("operation 7") << "http://127.0.0.1/" << 7;
        QTest::newRow("operation 1") << "http://127.0.0.1/" << 1;
    }
    void refusesWhatItCannotSend()
    {
        QFETCH(QString, url);
        QFETCH(int, operation);
        KDownloadParams params;
        params.setUrl(url).setOperation(operation);
        // The refusal is immediate: the invalid id comes back from createTask() itself, with no
        // signal to wait for.
        QCOMPARE(mgr->createTask(params), KDOWNLOAD_INVALID_TASKID);
        KDownloadTask task;
        QVERIFY(!task.attach(KDOWNLOAD_INVALID_TASKID, nullptr));
        // A task with nothing attached has nothing to run and says so by its return value.
        QVERIFY(!task.run());
    }

    // A header or cookie made from outside input that would not stay one header line
    // (a CR or LF adds headers or a whole request, a NUL cuts the line) is never sent.
    // How each way an attempt can end reads as the task's outcome, and which endings are
    // tried again when retries are on.
    void attemptVerdicts_data()
    {
        using O = KNetworkOutcome;
        using R = QNetworkReply;
        using E = KDownloadErrorInfo;
        // The first four columns describe how the attempt ended, the other six the verdict
        // expected for it. Enum values travel as int, which needs no metatype registration.
        QTest::addColumn<int>("abort");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("network");
        QTest::addColumn<bool>("cutShort");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("subCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("dropBody");
        QTest::addColumn<bool>("retryable");
        QTest::newRow("200") << int(O::None) << 200 << int(R::NoError) << false << int(E::NoError)
                             << 0 << ""
                             << "" << false << false;
        QTest::newRow("204") << int(O::None) << 204 << int(R::NoError) << false << int(E::NoError)
                             << 0 << ""
                             << "" << false << false;
        // The 1024 in the message is the limit that attemptVerdicts() passes in. The status is a
        // fine 200; the abort alone makes this a failure.
        QTest::newRow("too large")
            << int(O::TooLarge) << 200 << int(R::NoError) << false << int(E::TooLarge) << 0
            << "The answer of h.test is larger than 1024 bytes"
            << "" << true << false;
        // The one abort with an error here that keeps the body. The message names the save path,
        // while the system's own reason goes to detail.
        QTest::newRow("file error") << int(O::FileError) << 200 << int(R::NoError) << false
                                    << int(E::FileError) << 0 << "Cannot write the file /tmp/x.zip"
                                    << "disk full" << false << false;
        // The network layer reports no error when our side aborts, so the verdict supplies
        // ProtocolFailure as the sub-code.
        QTest::newRow("header flood")
            << int(O::TooManyHeaders) << 200 << int(R::NoError) << false << int(E::NetworkError)
            << int(R::ProtocolFailure) << "h.test sent more header lines than an answer has"
            << "" << true << false;
        QTest::newRow("undecodable")
            << int(O::Undecodable) << 200 << int(R::NoError) << false << int(E::NetworkError)
            << int(R::ProtocolFailure) << "h.test sent a body that is not in its encoding"
            << "" << true << false;
        // With both a 500 and an abort present, the code must be TooLarge with sub-code 0, not
        // HttpError with 500. It is not retryable either.
        QTest::newRow("abort wins over 500")
            << int(O::TooLarge) << 500 << int(R::NoError) << false << int(E::TooLarge) << 0
            << "The answer of h.test is larger than 1024 bytes"
            << "" << true << false;
        // Qt reports a network error for a 404 as well, but an HTTP status takes precedence: the
        // result is HttpError with sub-code 404, not NetworkError.
        QTest::newRow("404") << int(O::None) << 404 << int(R::ContentNotFoundError) << false
                             << int(E::HttpError) << 404 << "h.test answered HTTP 404 Reason"
                             << "" << false << false;
        // Same form as the 404 row but retryable, as retriesBeforeReporting() relies on.
        QTest::newRow("503") << int(O::None) << 503 << int(R::ServiceUnavailableError) << false
                             << int(E::HttpError) << 503 << "h.test answered HTTP 503 Reason"
                             << "" << false << true;
        // Status 0 stands for no HTTP answer at all. The sub-code is then Qt's error number and
        // the detail its enum name.
        QTest::newRow("refused") << int(O::None) << 0 << int(R::ConnectionRefusedError) << false
                                 << int(E::NetworkError) << int(R::ConnectionRefusedError)
                                 << "The connection to h.test failed"
                                 << "ConnectionRefusedError" << false << true;
        // Differs from the refused connection in one respect: it is not tried again.
        QTest::newRow("host not found")
            << int(O::None) << 0 << int(R::HostNotFoundError) << false << int(E::NetworkError)
            << int(R::HostNotFoundError) << "The connection to h.test failed"
            << "HostNotFoundError" << false << false;
        // The certificate error, when there is one, is appended to the enum name after a colon.
        QTest::newRow("untrusted certificate")
            << int(O::None) << 0 << int(R::SslHandshakeFailedError) << false << int(E::NetworkError)
            << int(R::SslHandshakeFailedError)
            << "The secure connection to h.test failed: its certificate is not trusted"
            << "SslHandshakeFailedError: self signed" << false << false;
        // Status 200 and no network error, so cutShort is the only sign of trouble. It is reported
        // as if the remote host had closed the connection, and may be retried.
        QTest::newRow("cut short")
            << int(O::None) << 200 << int(R::NoError) << true << int(E::NetworkError)
            << int(R::RemoteHostClosedError) << "The connection to h.test failed"
            << "RemoteHostClosedError" << false << true;
        // A cancel outranks the missing rest of the body: no error, no message and no retry.
        QTest::newRow("cancelled, cut short")
            << int(O::Cancelled) << 200 << int(R::NoError) << true << int(E::NoError) << 0 << ""
            << "" << false << false;
        // A redirect left unfollowed arrives as a 3xx without a network error. It counts as
        // NetworkError, not HttpError, and carries the status as its sub-code.
        QTest::newRow("redirect not followed")
            << int(O::None) << 302 << int(R::NoError) << false << int(E::NetworkError) << 302
            << "h.test gave no usable answer (HTTP 302)"
            << "" << false << false;
        QTest::newRow("no answer")
            << int(O::None) << 0 << int(R::NoError) << false << int(E::NetworkError) << 0
            << "h.test gave no usable answer (HTTP 0)"
            << "" << false << false;
    }
    // Calls the verdict function directly, with no server or transfer, so endings that are hard to
    // bring about over a socket can be checked too.
    void attemptVerdicts()
    {
        QFETCH(int, abort);
        QFETCH(int, status);
        QFETCH(int, network);
        QFETCH(bool, cutShort);
        KNetworkOutcome outcome;
        outcome.abort = KNetworkOutcome::Abort(abort);
        outcome.statusCode = status;
        // This and fileError are set for every row, also where they do not apply. The rows that
        // expect empty texts thus show that neither leaks into an unrelated verdict.
        outcome.reasonPhrase = QStringLiteral("Reason");
        outcome.networkError = QNetworkReply::NetworkError(network);
        outcome.cutShort = cutShort;
        outcome.fileError = QStringLiteral("disk full");
        if (network == QNetworkReply::SslHandshakeFailedError)
            outcome.sslError = QStringLiteral("self signed");
        const KAttemptVerdict v =
            attemptVerdict(outcome, QStringLiteral("h.test"), 1024, QStringLiteral("/tmp/x.zip"));
        // QTEST compares with the column of that name in the current row, so the expected columns
        // need no QFETCH.
        QTEST(v.error.errorCode, "code");
        QTEST(v.error.subCode, "subCode");
        QTEST(v.error.errorMsg, "message");
        QTEST(v.error.detail, "detail");
        QTEST(v.dropBody, "dropBody");
        QTEST(v.retryable, "retryable");
    }

    void refusesHeadersThatWouldNotStayWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<bool>("sent");
        QTest::newRow("ordinary") << "X-Probe"
                                  << "one"
                                  << "qel_sid=abc" << true;
        // The empty part is the cookie. The value ends in two UTF-8 bytes that form one accented
        // letter, and it must be accepted: the check is against line breaks and NUL, not against
        // all that lies outside ASCII.
        QTest::newRow("empty value, not ASCII")
            << "X-Probe" << QString::fromUtf8("caf\xc3\xa9") << "" << true;
        QTest::newRow("CR LF in a value") << "X-Probe"
                                          << "one\r\nX-Injected: 1"
                                          << "" << false;
        QTest::newRow("LF in a value") << "X-Probe"
                                       << "one\nX-Injected: 1"
                                       << "" << false;
        // The length 7 is given because the literal holds a NUL: three letters, the NUL, three
        // letters. Without it the string would end after "one" and the row would test nothing.
        QTest::newRow("NUL in a value")
            << "X-Probe" << QString::fromLatin1("one\0two", 7) << "" << false;
        QTest::newRow("CR LF in a name") << "X-Injected: 1\r\nX-Probe"
                                         << "one"
                                         << "" << false;
        // On the wire this would read as a header X-Injected with the value "1: one", though no
        // line break is involved.
        QTest::newRow("colon in a name") << "X-Injected: 1"
                                         << "one"
                                         << "" << false;
        // The blank line would end the first request, and what follows would be read as a second
        // one for /x.
        QTest::newRow("blank line in the cookie")
            << "X-Probe"
            << "one"
            << "qel_sid=a\r\n\r\nGET /x HTTP/1.1\r\nX-Injected: 1" << false;
    }
    void refusesHeadersThatWouldNotStayWhole()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, cookie);
        QFETCH(bool, sent);
        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        params.setUrl(url("/app/session")).setOperation(3).setUploadData("{}");
        params.setHeader(name, value).setCookie(cookie);
        const TASKID id = start(task, params);
        QCOMPARE(id != KDOWNLOAD_INVALID_TASKID, sent);
        // An accepted request is awaited to its end. A refused one gives no signal, so 200 ms are
        // left for a request that should not exist to reach the simulator.
        if (sent)
            QVERIFY(rec.waitFor(1));
        else
            QTest::qWait(200);
        QCOMPARE(sim->requests("/app/session").size(), size_t(sent ? 1 : 0));
        // Looks at requests for all paths, so a smuggled second request to another path would be
        // found too.
        for (const auto& request : sim->requests())
            QVERIFY(!request.hasHeader("X-Injected"));
    }

    void sendsExactlyTheGivenHeadersAndNoJarCookies()
    {
        // The simulator answers /app/session with a Set-Cookie; nothing may keep it.
        const std::string sid = sim->signIn("10001", "demo10001");
        QVERIFY(!sid.empty());
        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        params.setUrl(url("/app/session"))
            .setOperation(3)
            .setHeader("X-Probe", "one")
            .setHeader("x-probe", "two") // same name: replaces
            .setCookie(QString::fromStdString("qel_sid=" + sid))
            .setUploadData(R"({"appid":"app_allmodes"})");
        QVERIFY(start(task, params) != KDOWNLOAD_INVALID_TASKID);
        QVERIFY(rec.waitFor(1));
        QVERIFY2(rec.outcomes[0].success, qPrintable(rec.outcomes[0].error.errorMsg));
        // Makes sure the answer did carry a Set-Cookie; otherwise the missing cookie in the second
        // request would prove nothing.
        QVERIFY(!rec.outcomes[0].response.header("set-cookie").isEmpty());
        auto first = sim->lastRequest("/app/session");
        QVERIFY(first);
        // Header names are matched without regard to case, so the second setHeader() replaced the
        // first value and did not add a line.
        QCOMPARE(first->header("X-Probe"), std::string("two"));
        QCOMPARE(first->header("Cookie"), "qel_sid=" + sid);
        QCOMPARE(first->body, std::string(R"({"appid":"app_allmodes"})"));

        // Same task and same address, but no setCookie(): a Cookie header now could only come from
        // something that had stored one.
        KDownloadParams again;
        again.setUrl(url("/app/session")).setOperation(3).setUploadData("{}");
        start(task, again);
        QVERIFY(rec.waitFor(2));
        auto second = sim->lastRequest("/app/session");
        QVERIFY(!second->hasHeader("Cookie"));
    }

    void operations_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("bodySent");
        // Operations 2 and 5 both go out as GET. All rows are given upload data, and for GET it
        // must be left out.
        QTest::newRow("2 GET") << 2 << "GET" << false;
        QTest::newRow("5 GET") << 5 << "GET" << false;
        QTest::newRow("3 POST") << 3 << "POST" << true;
        QTest::newRow("4 PUT") << 4 << "PUT" << true;
        QTest::newRow("6 DELETE") << 6 << "DELETE" << true;
    }
    void operations()
    {
        QFETCH(int, operation);
        QFETCH(QString, method);
        QFETCH(bool, bodySent);
        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        // The query belongs to the address but not to the path: the simulator is asked for the
        // bare path below, and the query is checked by itself.
        params.setUrl(url("/oauthapi/v2/qel2_check?x=1"))
            .setOperation(operation)
            .setUploadData("{\"a\":1}");
        start(task, params);
        QVERIFY(rec.waitFor(1));
        QVERIFY(rec.outcomes[0].success);
        QCOMPARE(rec.outcomes[0].response.statusCode, 200);
        QVERIFY(rec.outcomes[0].response.body.contains("\"result\""));
        // Once a transfer has ended, getData() gives the same bytes as the response seen during
        // the signal.
        QCOMPARE(task.getData(), rec.outcomes[0].response.body);
        auto r = sim->lastRequest("/oauthapi/v2/qel2_check");
        QCOMPARE(QString::fromStdString(r->method), method);
        QCOMPARE(r->query, std::string("x=1"));
        QCOMPARE(r->body, bodySent ? std::string("{\"a\":1}") : std::string());
    }

    void failuresEndInOneError_data()
    {
        // The kind selects how failuresEndInOneError() provokes the failure. A sub-code of -1
        // means that it is not compared, as for the dropped connection.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("subCode");
        QTest::newRow("status 500") << 0 << int(KDownloadErrorInfo::HttpError) << 500;
        QTest::newRow("status 404") << 1 << int(KDownloadErrorInfo::HttpError) << 404;
        QTest::newRow("dropped") << 2 << int(KDownloadErrorInfo::NetworkError) << -1;
        QTest::newRow("server down") << 3 << int(KDownloadErrorInfo::NetworkError)
                                     << int(QNetworkReply::ConnectionRefusedError);
        QTest::newRow("too slow") << 4 << int(KDownloadErrorInfo::Timeout) << 0;
        QTest::newRow("too slow, seconds") << 5 << int(KDownloadErrorInfo::Timeout) << 0;
        QTest::newRow("too large") << 6 << int(KDownloadErrorInfo::TooLarge) << 0;
    }
    void failuresEndInOneError()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(int, subCode);
        QString target = url("/oauthapi/v2/qel2_check");
        ServiceSim::Fault fault;
        fault.path = "/oauthapi/v2/qel2_check";
        if (kind == 0)
            fault.status = 500;
        // No fault is used here: the simulator itself answers 404 for a path it does not know.
        if (kind == 1)
            target = url("/no/such/route");
        if (kind == 2)
            fault.drop = true;
        if (kind == 3) {
            // A port that was free a moment ago: nothing listens there.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            // The port is read before close(), after which serverPort() would give 0.
            target = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
            probe.close();
        }
        // Longer than both time-outs under test, 300 ms and 1 s, so the answer cannot arrive
        // first.
        if (kind == 4 || kind == 5)
            fault.delayMs = 2500;
        if (kind == 6) {
            // 102400 bytes, less than the 262144 of big.bin. The next init() restores the limit.
            mgr->setMaxMemoryBody(100 * 1024);
            target = url("/cdn/big.bin");
        }
        // Kinds 1, 3 and 6 leave the fault empty and need none.
        if (fault.status || fault.drop || fault.delayMs)
            sim->addFault(fault);

        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        params.setUrl(target);
        // Does the steps of start() one by one, because here the results of setOption() and run()
        // are checked as well.
        const TASKID id = mgr->createTask(params);
        QVERIFY(task.attach(id, nullptr));
        if (kind == 4)
            QVERIFY(task.setOption(DO_TimeoutMs, 300));
        // This option takes the address of a qint32, while DO_TimeoutMs above is given the number
        // itself.
        if (kind == 5) {
            qint32 seconds = 1;
            QVERIFY(task.setOption(DO_TimeoutSec, &seconds));
        }
        QVERIFY(task.run());
        QVERIFY(!task.run()); // a second run does not start it again
        QVERIFY(rec.waitFor(1));
        // Leaves time for a second report, such as a time-out that follows an error already
        // reported; the size check below would show it.
        QTest::qWait(100);
        QCOMPARE(rec.outcomes.size(), 1);
        const Outcome& o = rec.outcomes[0];
        QCOMPARE(o.id, id);
        QVERIFY(!o.success);
        QCOMPARE(o.error.errorCode, code);
        if (subCode >= 0)
            QCOMPARE(o.error.subCode, subCode);
        QVERIFY(!o.error.errorMsg.isEmpty());
        // Whatever the failure was, the manager no longer counts the transfer as running.
        QCOMPARE(mgr->pendingCount(), 0);
    }

    void retriesBeforeReporting()
    {
        ServiceSim::Fault fault;
        fault.path = "/oauthapi/v2/qel2_check";
        fault.status = 503;
        // The fault is used up by the first request, so the second attempt gets the normal answer.
        fault.once = true;
        sim->addFault(fault);
        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        params.setUrl(url("/oauthapi/v2/qel2_check")).setEnableRetry(true);
        start(task, params);
        QVERIFY(rec.waitFor(1));
        QTest::qWait(50);
        QCOMPARE(rec.outcomes.size(), 1);
        QVERIFY(rec.outcomes[0].success);
        // Two requests but one outcome: the failed first attempt was retried without being
        // reported.
        QCOMPARE(sim->requests("/oauthapi/v2/qel2_check").size(), size_t(2));
    }

    void oneTaskManyTransfers()
    {
        // Slowest first, so the answers arrive in another order than the requests.
        const QStringList paths = {"/oauthapi/v2/qel2_check", "/no/such/route", "/cdn/big.bin"};
        ServiceSim::Fault slow;
        slow.path = "/oauthapi/v2/qel2_check";
        slow.delayMs = 300;
        sim->addFault(slow);
        KDownloadTask task;
        Recorder rec(&task);
        QMap<TASKID, QString> ids;
        for (const QString& path : paths) {
            KDownloadParams params;
            params.setUrl(url(path));
            ids.insert(start(task, params), path);
        }
        // Equal ids would have merged into one map entry, so three entries prove three distinct,
        // usable ids (the invalid one could appear once at most).
        QCOMPARE(ids.size(), 3);
        QVERIFY(rec.waitFor(3));
        QTest::qWait(50);
        QCOMPARE(rec.outcomes.size(), 3);
        QSet<TASKID> seen;
        // Matches each answer to its request by id, not by position, since the delayed first
        // request ends out of turn.
        for (const Outcome& o : rec.outcomes) {
            QVERIFY(ids.contains(o.id));
            seen.insert(o.id);
            const QString path = ids.value(o.id);
            if (path.startsWith("/cdn"))
                QCOMPARE(o.response.body.size(), 256 * 1024);
            else if (path.startsWith("/no"))
                QCOMPARE(o.response.statusCode, 404);
            else
                QVERIFY(o.response.body.contains("\"result\""));
        }
        // Three outcomes alone could be one transfer reported twice and another not at all; three
        // different ids exclude that.
        QCOMPARE(seen.size(), 3);
        // The task keeps one answer, the one that arrived last, whichever transfer it belongs to.
        QCOMPARE(QString::fromUtf8(rec.outcomes.last().response.body),
                 QString::fromUtf8(task.getData()));
    }

    void cancelAndDestroyAreSilent()
    {
        ServiceSim::Fault slow;
        slow.path = "/oauthapi/v2/qel2_check";
        slow.delayMs = 400;
        sim->addFault(slow);
        KDownloadParams params;
        params.setUrl(url("/oauthapi/v2/qel2_check"));
        {
            KDownloadTask task;
            Recorder rec(&task);
            start(task, params);
            // Waits until the request is at the server, so cancel() meets a transfer that is under
            // way and not one still to be sent.
            QVERIFY(sim->waitForRequests(1, 2000));
            task.cancel();
            // Longer than the 400 ms delay, so an answer that was still wanted would have shown up
            // by now.
            QTest::qWait(600);
            QCOMPARE(rec.outcomes.size(), 0);
        }
        // On the heap so that the task can be deleted while its recorder lives on and could still
        // note a late signal.
        auto* task = new KDownloadTask;
        auto* rec = new Recorder(task);
        start(*task, params);
        // A second transfer on the same task: the destructor has to end both, as the pending count
        // of 0 below confirms.
        start(*task, params);
        QTest::qWait(50);
        delete task;
        QTest::qWait(600);
        QCOMPARE(rec->outcomes.size(), 0);
        QCOMPARE(mgr->pendingCount(), 0);
        delete rec;
    }

    void savesToFile()
    {
        QTemporaryDir out;
        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        const QString path = out.filePath("copy.bin");
        params.setUrl(url("/cdn/big.bin")).setSavePath(path);
        start(task, params);
        QVERIFY(rec.waitFor(1));
        QVERIFY(rec.outcomes[0].success);
        // The success signal hands back the save path as it was given.
        QCOMPARE(rec.outcomes[0].savePath, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), qint64(256 * 1024));

        // A 404 leaves no half file behind; an unwritable target is an error.
        KDownloadParams missing;
        const QString missingPath = out.filePath("missing.bin");
        missing.setUrl(url("/cdn/none.bin")).setSavePath(missingPath);
        start(task, missing);
        KDownloadParams unwritable;
        // The directory does not exist and is not created, so opening the file fails even though
        // the server would answer well.
        unwritable.setUrl(url("/cdn/big.bin")).setSavePath(out.filePath("no/such/dir/x.bin"));
        start(task, unwritable);
        QVERIFY(rec.waitFor(3));
        QVERIFY(!rec.outcomes[1].success && !rec.outcomes[2].success);
        QVERIFY(!QFile::exists(missingPath));
        QSet<int> codes = {rec.outcomes[1].error.errorCode, rec.outcomes[2].error.errorCode};
        // The two failures run side by side and may end in either order, so their codes are
        // compared as a set. The extra parentheses keep the comma in the braces from splitting the
        // macro's arguments.
        QCOMPARE(codes, (QSet<int>{KDownloadErrorInfo::HttpError, KDownloadErrorInfo::FileError}));
    }

    // Bodies are bounded by their decoded size, whatever their length says and however
    // they are encoded; the window's thread never waits on them.
    void boundsDecodedBodies_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("toFile");
        // Rows with 0 set no bound of their own and must be stopped by the manager's limits; the
        // last row sets 1 MiB.
        QTest::addColumn<qint64>("perTransfer");
        QTest::newRow("gzip bomb, memory") << 0 << false << qint64(0);
        QTest::newRow("gzip bomb, file") << 0 << true << qint64(0);
        QTest::newRow("endless, memory") << 1 << false << qint64(0);
        QTest::newRow("endless, file") << 1 << true << qint64(0);
        QTest::newRow("announced too large") << 2 << false << qint64(0);
        QTest::newRow("bound of the transfer") << 3 << false << qint64(1024 * 1024);
    }
    void boundsDecodedBodies()
    {
        QFETCH(int, kind);
        QFETCH(bool, toFile);
        QFETCH(qint64, perTransfer);
        // The two limits differ, 32 MiB in memory and 48 MiB in a file, and all bodies below but
        // the last go well beyond both.
        mgr->setMaxMemoryBody(32 * 1024 * 1024);
        mgr->setMaxFileBody(48 * 1024 * 1024);
        ServiceSim::Fault fault;
        fault.path = "/hostile";
        // 10 GiB once decoded. The 64-bit type is needed, since 10 shifted left by 30 does not fit
        // a 32-bit int.
        if (kind == 0)
            fault.gzipBombBytes = quint64(10) << 30;
        if (kind == 1)
            fault.endless = true;
        if (kind == 2)
            fault.hugeBodyBytes = quint64(1) << 30;
        // 2 MiB lies far under the manager's 32 MiB, so only the transfer's own 1 MiB can end this
        // one.
        if (kind == 3)
            fault.hugeBodyBytes = 2 * 1024 * 1024;
        sim->addFault(fault);
        QTemporaryDir out;
        const QString savePath = toFile ? out.filePath("target.zip") : QString();

        // Made before the transfer starts, so a stall at any point of it is measured.
        pagefakes::GuiStallMeter meter;
        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        params.setUrl(url("/hostile")).setSavePath(savePath).setMaxBodySize(perTransfer);
        start(task, params, 20000);
        QVERIFY(rec.waitFor(1, 20000));
        const Outcome& o = rec.outcomes[0];
        QVERIFY(!o.success);
        QCOMPARE(o.error.errorCode, int(KDownloadErrorInfo::TooLarge));
        QVERIFY(o.response.body.isEmpty());
        // What was written before the limit was reached must be gone as well, so no partial file
        // is left for a caller to mistake for the real one.
        if (toFile)
            QVERIFY(!QFile::exists(savePath));
        QVERIFY2(meter.longestStallMs() < 400, qPrintable(QString::number(meter.longestStallMs())));
        QCOMPARE(mgr->pendingCount(), 0);
    }

    // A compressed answer reaches the caller decoded; one cut short, or not in its
    // encoding, fails; so does any answer shorter than its length.
    void answersAsSent_data()
    {
        const QByteArray text = QByteArray("{\"rows\":[") + QByteArray(5000, '1') + "]}";
        const QByteArray gzip = encoded(text, 15 + 16);
        // Puts extra header lines between the fixed ones and the closing blank line. Each line
        // passed in must bring its own CR LF, or it would run into the next header.
        auto head = [](const QByteArray& lines) {
            return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + lines +
                   "Connection: close\r\n\r\n";
        };
        auto length = [](const QByteArray& body) {
            return "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        };
        // The body is compared for good answers only; failing rows carry an empty one as a filler.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("headers only") << head("Content-Length: 64\r\n") << false << QByteArray();
        QTest::newRow("part of the body")
            << head("Content-Length: 64\r\n") + "{\"code\":0," << false << QByteArray();
        QTest::newRow("whole body")
            << head(length("{\"code\":0}")) + "{\"code\":0}" << true << QByteArray("{\"code\":0}");
        // Without a length the end of the connection marks the end of the body, so this close is a
        // normal finish and not a cut.
        QTest::newRow("no length") << head("") + "{}" << true << QByteArray("{}");
        QTest::newRow("gzip") << head("Content-Encoding: gzip\r\n" + length(gzip)) + gzip << true
                              << text;
        // 31 is 15 + 16, gzip again. A gzip stream may consist of several members in a row, so a
        // decoder that stopped after the first would return just the opening part of the object.
        QTest::newRow("gzip, two members")
            << head("Content-Encoding: gzip\r\n") + encoded("{\"a\":", 31) + encoded("1}", 31)
            << true << QByteArray("{\"a\":1}");
        // No length is sent, so the unfinished gzip stream is the only evidence that something is
        // missing.
        QTest::newRow("gzip cut short")
            << head("Content-Encoding: gzip\r\n") + gzip.left(gzip.size() / 2) << false
            << QByteArray();
        // A gzip trailer has 8 bytes, so leaving off 9 takes all of it and the last byte of the
        // compressed data.
        QTest::newRow("gzip shorter than its length")
            << head("Content-Encoding: gzip\r\n" + length(gzip)) + gzip.left(gzip.size() - 9)
            << false << QByteArray();
        QTest::newRow("deflate, zlib")
            << head("Content-Encoding: deflate\r\n") + encoded(text, 15) << true << text;
        // HTTP's deflate means the zlib format, but some servers send the bare stream without its
        // header; both forms must decode.
        QTest::newRow("deflate, raw")
            << head("Content-Encoding: deflate\r\n") + encoded(text, -15) << true << text;
        QTest::newRow("not gzip") << head("Content-Encoding: gzip\r\n") + "{\"plain\":1}" << false
                                  << QByteArray();
    }
    void answersAsSent()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(QByteArray, body);
        RawServer server(answer);
        QVERIFY(server.isListening());
        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        params.setUrl(server.url());
        start(task, params);
        QVERIFY(rec.waitFor(1));
        const Outcome& o = rec.outcomes[0];
        QCOMPARE(o.success, ok);
        if (ok)
            QCOMPARE(o.response.body, body);
        else
            QCOMPARE(o.error.errorCode, int(KDownloadErrorInfo::NetworkError));
    }

    // The simulator compresses JSON for a client that accepts it: decoded on our side.
    void compressedAnswersArriveDecoded()
    {
        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        params.setUrl(url("/oauthapi/v2/qel2_check"))
            .setOperation(KDownloadParams::OpPost)
            .setUploadData(QByteArray(3000, 'x'));
        start(task, params);
        QVERIFY(rec.waitFor(1));
        QVERIFY(rec.outcomes[0].success);
        // A body still compressed would begin with gzip's or zlib's own header byte and not with a
        // brace.
        QVERIFY(rec.outcomes[0].response.body.startsWith("{"));
        // The test sets no such header, so this is what the manager offers by itself: the two
        // encodings that answersAsSent() covers.
        QCOMPARE(QByteArray::fromStdString(
                     sim->lastRequest("/oauthapi/v2/qel2_check")->header("Accept-Encoding")),
                 QByteArray("gzip, deflate"));
    }

    // Redirects are followed within the origin only: the cookie and the body never go
    // to another server, whether the status keeps the method (307) or not (302).
    void redirectsStayWithinTheOrigin_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("sameOrigin");
        for (int status : {302, 307}) {
            for (int op : {int(KDownloadParams::OpGet), int(KDownloadParams::OpPost)}) {
                const QByteArray name =
                    QByteArray::number(status) + (op == KDownloadParams::OpGet ? " GET" : " POST");
                // (Qt 5.15 re-sends a 307's body within the origin only now and then.)
                if (op == KDownloadParams::OpGet)
                    QTest::newRow(name + ", same origin") << status << op << true;
                // The redirect to another origin is tried for both statuses and both methods,
                // which with the two same-origin GET rows makes six.
                QTest::newRow(name + ", other origin") << status << op << false;
            }
        }
    }
    void redirectsStayWithinTheOrigin()
    {
        QFETCH(int, status);
        QFETCH(int, operation);
        QFETCH(bool, sameOrigin);
        // A second simulator on a port of its own; a different port is enough to make another
        // origin.
        ServiceSim other;
        QVERIFY(other.start(0));
        const std::string target =
            (sameOrigin ? sim->baseUrl() : other.baseUrl()) + "/oauthapi/v2/qel2_check";
        ServiceSim::Fault fault;
        fault.path = "/moved";
        fault.status = status;
        fault.redirect = target;
        sim->addFault(fault);

        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        params.setUrl(url("/moved"))
            .setOperation(operation)
            .setCookie("qel_sid=secret-session")
            .setUploadData(operation == KDownloadParams::OpPost ? "password=secret" : "");
        start(task, params);
        QVERIFY(rec.waitFor(1));
        const Outcome& o = rec.outcomes[0];
        // Gives a request sent on to the other server time to arrive before its list is checked.
        QTest::qWait(100);
        // Holds for both cases and for all paths: the other server must not have been contacted at
        // all, with or without the cookie.
        QVERIFY(other.requests().empty());
        if (sameOrigin) {
            QVERIFY2(o.success, qPrintable(o.error.errorMsg + " " + o.error.detail));
            const auto r = sim->lastRequest("/oauthapi/v2/qel2_check");
            QVERIFY(r);
            QCOMPARE(r->header("Cookie"), std::string("qel_sid=secret-session"));
        } else {
            QVERIFY(!o.success);
            QCOMPARE(o.error.errorCode, int(KDownloadErrorInfo::NetworkError));
            // The caller sees the redirect's own status, which matches the "redirect not followed"
            // row of attemptVerdicts_data().
            QCOMPARE(o.response.statusCode, status);
            QVERIFY(sim->requests("/oauthapi/v2/qel2_check").empty());
        }
    }

    // Header floods: Qt's handling of them is slow, so it happens on a network thread
    // and the window keeps running; more lines than an answer has are refused.
    void headerFloods_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::newRow("Set-Cookie") << "Set-Cookie" << 2000;
        QTest::newRow("distinct names") << "X-Flood-" << 10000;
    }
    void headerFloods()
    {
        QFETCH(QString, name);
        QFETCH(int, lines);
        ServiceSim::Fault fault;
        fault.path = "/flood";
        fault.headerFlood = lines;
        fault.floodHeader = name.toStdString();
        sim->addFault(fault);
        pagefakes::GuiStallMeter meter;
        QElapsedTimer clock;
        clock.start();
        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        params.setUrl(url("/flood"));
        start(task, params, 60000);
        QVERIFY(rec.waitFor(1, 60000));
        const Outcome& o = rec.outcomes[0];
        QVERIFY(!o.success);
        QCOMPARE(o.error.errorCode, int(KDownloadErrorInfo::NetworkError));
        // The same code and sub-code as the "header flood" verdict. A time-out would give another
        // code, so this also shows that the flood was refused and not merely waited out.
        QCOMPARE(o.error.subCode, int(QNetworkReply::ProtocolFailure));
        QVERIFY(o.response.rawHeaders.isEmpty());
        // Logs the timings for passing runs too, so one can see how near the longest stall comes
        // to the limit checked below.
        qInfo("%s x %d: ended after %lld ms, longest GUI stall %lld ms", qPrintable(name), lines,
              clock.elapsed(), meter.longestStallMs());
        QVERIFY2(meter.longestStallMs() < 400, qPrintable(QString::number(meter.longestStallMs())));
    }

    // A network thread busy with a hostile reply gets no more work: other transfers and
    // their time-outs go on.
    void busyNetworkThreadDoesNotHoldOthers()
    {
        ServiceSim::Fault fault;
        fault.path = "/flood";
        fault.headerFlood = 20000;
        sim->addFault(fault);
        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams flood;
        flood.setUrl(url("/flood"));
        QElapsedTimer clock;
        clock.start();
        const TASKID floodId = start(task, flood, 300);
        // The second transfer must start when the flood is already being served; started sooner,
        // it might finish before any thread was busy.
        QVERIFY(sim->waitForRequests(1, 5000, "/flood"));
        KDownloadParams plain;
        plain.setUrl(url("/oauthapi/v2/qel2_check"));
        const TASKID plainId = start(task, plain);
        QVERIFY(rec.waitFor(2, 20000));
        // Counted from before the flood began, this covers both endings: the 300 ms time-out and
        // the plain transfer started after it.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // Either transfer may end first, so they are told apart by id.
        for (const Outcome& o : qAsConst(rec.outcomes)) {
            if (o.id == floodId)
                QCOMPARE(o.error.errorCode, int(KDownloadErrorInfo::Timeout));
            else
                QVERIFY(o.id == plainId && o.success);
        }
    }

    void verifiesTlsPeers()
    {
        QTemporaryDir certs;
        std::string error;
        QVERIFY2(ServiceSim::makeTestCertificates(certs.path().toStdString(), &error),
                 error.c_str());
        ServiceSim::Options options;
        options.certFile = certs.filePath("server.pem").toStdString();
        options.keyFile = certs.filePath("server.key").toStdString();
        ServiceSim tls(options);
        QVERIFY(tls.start(0));
        // Without this check, a server that fell back to plain HTTP would make the TLS tests below
        // meaningless.
        QVERIFY(tls.isTls());
        const QString target = QString::fromStdString(tls.baseUrl()) + "/oauthapi/v2/qel2_check";

        // First without the test's own CA: the server's certificate then has no trusted issuer and
        // the handshake must fail.
        KHostConfig::setValue("sheetapp.ini", "network/ca_file", QString());
        mgr->reloadConfiguration();
        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        params.setUrl(target);
        start(task, params);
        QVERIFY(rec.waitFor(1));
        QVERIFY(!rec.outcomes[0].success);
        QCOMPARE(rec.outcomes[0].error.errorCode, int(KDownloadErrorInfo::NetworkError));
        QCOMPARE(rec.outcomes[0].error.subCode, int(QNetworkReply::SslHandshakeFailedError));

        // Now the CA that goes with the server's certificate is named. The setting takes effect
        // for the manager through reloadConfiguration(), so each change is followed by that call.
        KHostConfig::setValue("sheetapp.ini", "network/ca_file", certs.filePath("ca.pem"));
        mgr->reloadConfiguration();
        // Same task, parameters and server as before; the CA file is the only difference, so it
        // alone accounts for the success.
        start(task, params);
        QVERIFY(rec.waitFor(2));
        QVERIFY2(rec.outcomes[1].success, qPrintable(rec.outcomes[1].error.detail));
        KHostConfig::setValue("sheetapp.ini", "network/ca_file", QString());
        mgr->reloadConfiguration();
    }
};

// Runs with a QCoreApplication: signals, timers and sockets need its event loop, but no display is
// required. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestKDownload)
#include "tst_kdownload.moc"
