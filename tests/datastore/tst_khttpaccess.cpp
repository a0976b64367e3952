// The request watcher over real loopback HTTP: each way a request can end is reported
// exactly once, and a watcher that goes away ends its transfer.

#include "datastore/khttpaccess.h"
#include "kdownloadmgr.h"
#include "kdownloadparams.h"
#include "servicesim.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using tmplhost::KHttpAccess;

namespace
{

const char kSmallBody[] = "{\"code\":0,\"msg\":\"ok\",\"data\":[1,2,3]}";

// A page callback that only counts its references.
class CountingCallback final : public IKJsCallback
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT call(VARIANT*, int) override { return S_OK; }
    ULONG refs = 1;
};

} // namespace

class TestHttpAccess : public QObject
{
    Q_OBJECT

private:
    // Files served under /cdn/: a small answer and one far larger than a network read.
    QTemporaryDir m_files;
    QByteArray m_bigBody;
    std::unique_ptr<ServiceSim> m_simOwner;
    ServiceSim& sim() { return *m_simOwner; }
    KDownloadMgr* m_manager = nullptr;

    TASKID get(const QString& path)
    {
        KDownloadParams params;
        params.setUrl(QString::fromStdString(sim().baseUrl()) + path);
        return m_manager->createTask(params);
    }

    void addFault(ServiceSim::Fault fault)
    {
        fault.path = "/cdn/small.json";
        sim().addFault(fault);
    }

    // Runs one watch with the given time-out until done() and the reply have both ended.
    std::unique_ptr<KHttpAccess> watch(TASKID id, int timeoutMs, QSignalSpy** spy)
    {
        auto access = std::make_unique<KHttpAccess>(id, nullptr, timeoutMs, m_manager);
        *spy = new QSignalSpy(access.get(), &KHttpAccess::done);
        access->start();
        return access;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        for (int i = 0; m_bigBody.size() < 4 * 1024 * 1024; ++i)
            m_bigBody += QByteArray::number(i) + ',';
        for (const auto& [name, body] : {std::make_pair("small.json", QByteArray(kSmallBody)),
                                         std::make_pair("big.csv", m_bigBody)}) {
            QFile file(m_files.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(body), qint64(body.size()));
        }
        ServiceSim::Options options;
        options.dataDir = m_files.path().toStdString();
        m_simOwner = std::make_unique<ServiceSim>(options);
        QVERIFY2(sim().start(0), sim().lastError().c_str());
    }
    void init()
    {
        sim().clearFaults();
        m_manager = new KDownloadMgr(this);
    }
    void cleanup()
    {
        delete m_manager;
        m_manager = nullptr;
    }
    void cleanupTestCase() { sim().stop(); }

    void finishedReply()
    {
        QSignalSpy* spy = nullptr;
        auto access = watch(get(QStringLiteral("/cdn/small.json")), 5000, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QVERIFY(spy->wait(5000));
        QCOMPARE(spy->count(), 1);
        QCOMPARE(spy->at(0).at(0).value<KHttpAccess*>(), access.get());
        QVERIFY(!access->isError());
        QVERIFY(!access->isTimeout());
        QCOMPARE(access->data(), QByteArray(kSmallBody));
        // The timer, left running, cannot report a second time.
        QTest::qWait(50);
        QCOMPARE(spy->count(), 1);
    }

    // Every failing transfer reports once, as an error, and its body is not kept.
    void failingReply_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::newRow("HTTP 500") << 500 << false;
        QTest::newRow("HTTP 404") << 404 << false;
        QTest::newRow("dropped connection") << 0 << true;
    }
    void failingReply()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        ServiceSim::Fault fault;
        fault.status = status;
        fault.drop = drop;
        addFault(fault);

        QSignalSpy* spy = nullptr;
        auto access = watch(get(QStringLiteral("/cdn/small.json")), 5000, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QVERIFY(spy->wait(5000));
        QTest::qWait(50);
        QCOMPARE(spy->count(), 1);
        QVERIFY(access->isError());
        QVERIFY(!access->isTimeout());
        QVERIFY(access->data().isEmpty());
    }

    void serverDown()
    {
        ServiceSim other;
        QVERIFY(other.start(0));
        KDownloadParams params;
        params.setUrl(QString::fromStdString(other.baseUrl()) + QStringLiteral("/cdn/small.json"));
        other.stop();
        QSignalSpy* spy = nullptr;
        auto access = watch(m_manager->createTask(params), 5000, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QVERIFY(spy->wait(5000));
        QCOMPARE(spy->count(), 1);
        QVERIFY(access->isError());
    }

    // A transfer the manager refused (an address it cannot send to) is an error, reported
    // after start() returned.
    void refusedTransfer()
    {
        QSignalSpy* spy = nullptr;
        auto access = watch(KDOWNLOAD_INVALID_TASKID, 5000, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QCOMPARE(spy->count(), 0);
        QVERIFY(spy->wait(2000));
        QCOMPARE(spy->count(), 1);
        QVERIFY(access->isError());
        QVERIFY(!access->isTimeout());
    }

    // No answer in time: a time-out, and deleting the watcher ends the transfer.
    void timeoutThenDelete()
    {
        ServiceSim::Fault fault;
        fault.delayMs = 3000;
        addFault(fault);

        QSignalSpy* spy = nullptr;
        auto access = watch(get(QStringLiteral("/cdn/small.json")), 150, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QVERIFY(spy->wait(2000));
        QCOMPARE(spy->count(), 1);
        QVERIFY(access->isTimeout());
        QVERIFY(!access->isError());
        QVERIFY(access->data().isEmpty());
        QCOMPARE(m_manager->pendingCount(), 0);

        access.reset();
        QTest::qWait(50);
        QCOMPARE(spy->count(), 1);
    }

    // A watcher deleted before anything happened reports nothing, not even for the abort
    // it causes.
    void deletedWhileRunning()
    {
        ServiceSim::Fault fault;
        fault.delayMs = 3000;
        addFault(fault);

        QSignalSpy* spy = nullptr;
        auto access = watch(get(QStringLiteral("/cdn/small.json")), 5000, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QTest::qWait(50);
        QCOMPARE(m_manager->pendingCount(), 1);
        access.reset();
        QCOMPARE(m_manager->pendingCount(), 0);
        QTest::qWait(50);
        QCOMPARE(spy->count(), 0);
    }

    // The manager and with it the transfer go first: the watch ends by its time-out and
    // the watcher's destructor has nothing left to touch.
    void replyDestroyedElsewhere()
    {
        ServiceSim::Fault fault;
        fault.delayMs = 3000;
        addFault(fault);

        QSignalSpy* spy = nullptr;
        auto access = watch(get(QStringLiteral("/cdn/small.json")), 200, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        delete m_manager;
        m_manager = nullptr;
        QVERIFY(spy->wait(2000));
        QCOMPARE(spy->count(), 1);
        QVERIFY(access->isTimeout());
        access.reset();
    }

    // Construction neither reports nor starts the timer.
    void notStarted()
    {
        ServiceSim::Fault fault;
        fault.delayMs = 3000;
        addFault(fault);

        KHttpAccess access(get(QStringLiteral("/cdn/small.json")), nullptr, 20, m_manager);
        QSignalSpy spy(&access, &KHttpAccess::done);
        QCOMPARE(access.timeout(), 20);
        QTest::qWait(200);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!access.isTimeout());
    }

    void defaultTimeout()
    {
        KHttpAccess access(KDOWNLOAD_INVALID_TASKID, nullptr);
        QCOMPARE(access.timeout(), 15000);
        QVERIFY(!access.isError());
        QVERIFY(!access.isTimeout());
        QVERIFY(access.data().isEmpty());
    }

    // One reference on the callback for the watcher's whole life.
    void callbackReference()
    {
        CountingCallback callback;
        {
            KHttpAccess access(get(QStringLiteral("/cdn/small.json")), &callback, 5000, m_manager);
            QCOMPARE(callback.refs, ULONG(2));
            QCOMPARE(access.callback(), &callback);
            QSignalSpy spy(&access, &KHttpAccess::done);
            access.start();
            QVERIFY(spy.wait(5000));
            QCOMPARE(callback.refs, ULONG(2));
        }
        QCOMPARE(callback.refs, ULONG(1));
    }

    // A body far larger than one network read arrives whole.
    void largeBody()
    {
        QSignalSpy* spy = nullptr;
        auto access = watch(get(QStringLiteral("/cdn/big.csv")), 10000, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QVERIFY(spy->wait(10000));
        QVERIFY(!access->isError());
        QCOMPARE(access->data().size(), m_bigBody.size());
        QVERIFY(access->data() == m_bigBody);
    }
};

QTEST_GUILESS_MAIN(TestHttpAccess)
#include "tst_khttpaccess.moc"
