// The download manager over real loopback HTTP(S) against servicesim.

#include "kdownloadmgr.h"
#include "kdownloadparams.h"
#include "kdownloadtask.h"
#include "khostconfig.h"
#include "servicesim.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace
{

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
    explicit Recorder(KDownloadTask* task)
    {
        connect(task, &KDownloadTask::onSuccess, this, [this, task](TASKID id, const QString& p) {
            outcomes.append({id, true, p, {}, task->response()});
        });
        connect(task, &KDownloadTask::onError, this, [this, task](TASKID id, KDownloadErrorInfo e) {
            outcomes.append({id, false, {}, e, task->response()});
        });
    }
    bool waitFor(int count, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return outcomes.size() >= count; }, ms);
    }
    QList<Outcome> outcomes;
};

} // namespace

class TestKDownload : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServiceSim> sim;
    QTemporaryDir dataDir;
    KDownloadMgr* mgr = nullptr;

    QString url(const QString& path) const { return QString::fromStdString(sim->baseUrl()) + path; }
    TASKID start(KDownloadTask& task, const KDownloadParams& params, int timeoutMs = 0)
    {
        const TASKID id = mgr->createTask(params);
        if (id == KDOWNLOAD_INVALID_TASKID || !task.attach(id, nullptr))
            return KDOWNLOAD_INVALID_TASKID;
        if (timeoutMs > 0)
            task.setOption(DO_TimeoutMs, timeoutMs);
        task.run();
        return id;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dataDir.isValid());
        QFile big(dataDir.filePath("big.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(256 * 1024, 'x'));
        big.close();
        ServiceSim::Options options;
        options.dataDir = dataDir.path().toStdString();
        sim = std::make_unique<ServiceSim>(options);
        QVERIFY(sim->start(0));
        mgr = KDownloadMgr::defaultInstance();
        QVERIFY(mgr);
    }
    void init()
    {
        sim->clearFaults();
        sim->clearRequests();
        mgr->setMaxMemoryBody(64 * 1024 * 1024);
        mgr->setDefaultTimeout(60000);
    }

    void refusesWhatItCannotSend_data()
    {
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
        QCOMPARE(mgr->createTask(params), KDOWNLOAD_INVALID_TASKID);
        KDownloadTask task;
        QVERIFY(!task.attach(KDOWNLOAD_INVALID_TASKID, nullptr));
        QVERIFY(!task.run());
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
        QVERIFY(!rec.outcomes[0].response.header("set-cookie").isEmpty());
        auto first = sim->lastRequest("/app/session");
        QVERIFY(first);
        QCOMPARE(first->header("X-Probe"), std::string("two"));
        QCOMPARE(first->header("Cookie"), "qel_sid=" + sid);
        QCOMPARE(first->body, std::string(R"({"appid":"app_allmodes"})"));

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
        params.setUrl(url("/oauthapi/v2/qel2_check?x=1"))
            .setOperation(operation)
            .setUploadData("{\"a\":1}");
        start(task, params);
        QVERIFY(rec.waitFor(1));
        QVERIFY(rec.outcomes[0].success);
        QCOMPARE(rec.outcomes[0].response.statusCode, 200);
        QVERIFY(rec.outcomes[0].response.body.contains("\"result\""));
        QCOMPARE(task.getData(), rec.outcomes[0].response.body);
        auto r = sim->lastRequest("/oauthapi/v2/qel2_check");
        QCOMPARE(QString::fromStdString(r->method), method);
        QCOMPARE(r->query, std::string("x=1"));
        QCOMPARE(r->body, bodySent ? std::string("{\"a\":1}") : std::string());
    }

    void failuresEndInOneError_data()
    {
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
        if (kind == 1)
            target = url("/no/such/route");
        if (kind == 2)
            fault.drop = true;
        if (kind == 3) {
            // A port that was free a moment ago: nothing listens there.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            target = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
            probe.close();
        }
        if (kind == 4 || kind == 5)
            fault.delayMs = 2500;
        if (kind == 6) {
            mgr->setMaxMemoryBody(100 * 1024);
            target = url("/cdn/big.bin");
        }
        if (fault.status || fault.drop || fault.delayMs)
            sim->addFault(fault);

        KDownloadTask task;
        Recorder rec(&task);
        KDownloadParams params;
        params.setUrl(target);
        const TASKID id = mgr->createTask(params);
        QVERIFY(task.attach(id, nullptr));
        if (kind == 4)
            QVERIFY(task.setOption(DO_TimeoutMs, 300));
        if (kind == 5) {
            qint32 seconds = 1;
            QVERIFY(task.setOption(DO_TimeoutSec, &seconds));
        }
        QVERIFY(task.run());
        QVERIFY(!task.run()); // a second run does not start it again
        QVERIFY(rec.waitFor(1));
        QTest::qWait(100);
        QCOMPARE(rec.outcomes.size(), 1);
        const Outcome& o = rec.outcomes[0];
        QCOMPARE(o.id, id);
        QVERIFY(!o.success);
        QCOMPARE(o.error.errorCode, code);
        if (subCode >= 0)
            QCOMPARE(o.error.subCode, subCode);
        QVERIFY(!o.error.errorMsg.isEmpty());
        QCOMPARE(mgr->pendingCount(), 0);
    }

    void retriesBeforeReporting()
    {
        ServiceSim::Fault fault;
        fault.path = "/oauthapi/v2/qel2_check";
        fault.status = 503;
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
        QCOMPARE(ids.size(), 3);
        QVERIFY(rec.waitFor(3));
        QTest::qWait(50);
        QCOMPARE(rec.outcomes.size(), 3);
        QSet<TASKID> seen;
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
        QCOMPARE(seen.size(), 3);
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
            QVERIFY(sim->waitForRequests(1, 2000));
            task.cancel();
            QTest::qWait(600);
            QCOMPARE(rec.outcomes.size(), 0);
        }
        auto* task = new KDownloadTask;
        auto* rec = new Recorder(task);
        start(*task, params);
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
        unwritable.setUrl(url("/cdn/big.bin")).setSavePath(out.filePath("no/such/dir/x.bin"));
        start(task, unwritable);
        QVERIFY(rec.waitFor(3));
        QVERIFY(!rec.outcomes[1].success && !rec.outcomes[2].success);
        QVERIFY(!QFile::exists(missingPath));
        QSet<int> codes = {rec.outcomes[1].error.errorCode, rec.outcomes[2].error.errorCode};
        QCOMPARE(codes, (QSet<int>{KDownloadErrorInfo::HttpError, KDownloadErrorInfo::FileError}));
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
        QVERIFY(tls.isTls());
        const QString target = QString::fromStdString(tls.baseUrl()) + "/oauthapi/v2/qel2_check";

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

        KHostConfig::setValue("sheetapp.ini", "network/ca_file", certs.filePath("ca.pem"));
        mgr->reloadConfiguration();
        start(task, params);
        QVERIFY(rec.waitFor(2));
        QVERIFY2(rec.outcomes[1].success, qPrintable(rec.outcomes[1].error.detail));
        KHostConfig::setValue("sheetapp.ini", "network/ca_file", QString());
        mgr->reloadConfiguration();
    }
};

QTEST_GUILESS_MAIN(TestKDownload)
#include "tst_kdownload.moc"
