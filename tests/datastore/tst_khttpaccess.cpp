// The request watcher over real loopback HTTP: each way a request can end is reported
// exactly once, and a watcher that goes away ends its transfer.

#include "datastore/khttpaccess.h"
#include "servicesim.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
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

// A reply that has already arrived, as given, and reports finished without an error.
class EndedReply final : public QNetworkReply
{
public:
    EndedReply(const QByteArray& length, const QByteArray& encoding, const QByteArray& body)
        : m_body(body)
    {
        setOperation(QNetworkAccessManager::GetOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        if (!length.isEmpty())
            setRawHeader("Content-Length", length);
        if (!encoding.isEmpty())
            setRawHeader("Content-Encoding", encoding);
        open(QIODevice::ReadOnly);
        setFinished(true);
        QTimer::singleShot(0, this, &QNetworkReply::finished);
    }
    void abort() override {}
    qint64 bytesAvailable() const override
    {
        return m_body.size() - m_read + QNetworkReply::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = qMin(max, qint64(m_body.size()) - m_read);
        memcpy(data, m_body.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_read = 0;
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
    QNetworkAccessManager* m_manager = nullptr;

    QNetworkReply* get(const QString& path)
    {
        const QUrl url(QString::fromStdString(sim().baseUrl()) + path);
        return m_manager->get(QNetworkRequest(url));
    }

    void addFault(ServiceSim::Fault fault)
    {
        fault.path = "/cdn/small.json";
        sim().addFault(fault);
    }

    // Runs one watch with the given time-out until done() and the reply have both ended.
    std::unique_ptr<KHttpAccess> watch(QNetworkReply* reply, int timeoutMs, QSignalSpy** spy)
    {
        auto access = std::make_unique<KHttpAccess>(reply, nullptr, timeoutMs);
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
        m_manager = new QNetworkAccessManager(this);
    }
    void cleanup()
    {
        delete m_manager;
        m_manager = nullptr;
    }
    void cleanupTestCase() { sim().stop(); }

    void finishedReply()
    {
        QNetworkReply* reply = get(QStringLiteral("/cdn/small.json"));
        QSignalSpy* spy = nullptr;
        auto access = watch(reply, 5000, &spy);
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

    // Every failing reply reports error() and then finished(): only the error counts,
    // and its body is not read.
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

        QNetworkReply* reply = get(QStringLiteral("/cdn/small.json"));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QSignalSpy* spy = nullptr;
        auto access = watch(reply, 5000, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QVERIFY(finished.wait(5000));
        QCOMPARE(spy->count(), 1);
        QVERIFY(access->isError());
        QVERIFY(!access->isTimeout());
        QVERIFY(access->data().isEmpty());
    }

    void serverDown()
    {
        ServiceSim other;
        QVERIFY(other.start(0));
        const QUrl url(QString::fromStdString(other.baseUrl()) + QStringLiteral("/cdn/small.json"));
        other.stop();
        QSignalSpy* spy = nullptr;
        auto access = watch(m_manager->get(QNetworkRequest(url)), 5000, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QVERIFY(spy->wait(5000));
        QCOMPARE(spy->count(), 1);
        QVERIFY(access->isError());
    }

    // The network stack may end a reply whose connection closed early without an error
    // (seen under load): a body shorter than its Content-Length is still a failure.
    void replyShorterThanItsLength_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("error");
        QTest::newRow("headers only") << QByteArray("64") << QByteArray() << QByteArray() << true;
        QTest::newRow("part of the body")
            << QByteArray("64") << QByteArray() << QByteArray("{\"code\":0,") << true;
        QTest::newRow("whole body")
            << QByteArray("10") << QByteArray() << QByteArray("{\"code\":0}") << false;
        QTest::newRow("no length") << QByteArray() << QByteArray() << QByteArray("{}") << false;
        // The length of a compressed answer counts the encoded bytes.
        QTest::newRow("compressed")
            << QByteArray("64") << QByteArray("gzip") << QByteArray("{}") << false;
    }
    void replyShorterThanItsLength()
    {
        QFETCH(QByteArray, length);
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(bool, error);
        auto* reply = new EndedReply(length, encoding, body);
        QSignalSpy* spy = nullptr;
        auto access = watch(reply, 5000, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QVERIFY(spy->wait(5000));
        QCOMPARE(spy->count(), 1);
        QCOMPARE(access->isError(), error);
        QCOMPARE(access->data(), error ? QByteArray() : body);
    }

    // No answer in time: a time-out, and deleting the watcher ends the transfer.
    void timeoutThenDelete()
    {
        ServiceSim::Fault fault;
        fault.delayMs = 3000;
        addFault(fault);

        QPointer<QNetworkReply> reply = get(QStringLiteral("/cdn/small.json"));
        QSignalSpy errors(reply.data(), &QNetworkReply::errorOccurred);
        QSignalSpy* spy = nullptr;
        auto access = watch(reply, 150, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QVERIFY(spy->wait(2000));
        QCOMPARE(spy->count(), 1);
        QVERIFY(access->isTimeout());
        QVERIFY(!access->isError());
        QVERIFY(access->data().isEmpty());
        QVERIFY(reply->isRunning());

        access.reset();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<QNetworkReply::NetworkError>(),
                 QNetworkReply::OperationCanceledError);
        QTRY_VERIFY(reply.isNull());
        QCOMPARE(spy->count(), 1);
    }

    // A watcher deleted before anything happened reports nothing, not even for the abort
    // it causes.
    void deletedWhileRunning()
    {
        ServiceSim::Fault fault;
        fault.delayMs = 3000;
        addFault(fault);

        QPointer<QNetworkReply> reply = get(QStringLiteral("/cdn/small.json"));
        QSignalSpy* spy = nullptr;
        auto access = watch(reply, 5000, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        QTest::qWait(50);
        access.reset();
        QTRY_VERIFY(reply.isNull());
        QCOMPARE(spy->count(), 0);
    }

    // The manager and with it the reply go first: the watch ends by its time-out and the
    // watcher's destructor has nothing left to touch.
    void replyDestroyedElsewhere()
    {
        ServiceSim::Fault fault;
        fault.delayMs = 3000;
        addFault(fault);

        QPointer<QNetworkReply> reply = get(QStringLiteral("/cdn/small.json"));
        QSignalSpy* spy = nullptr;
        auto access = watch(reply, 200, &spy);
        std::unique_ptr<QSignalSpy> owner(spy);
        delete m_manager;
        m_manager = nullptr;
        QVERIFY(reply.isNull());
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

        KHttpAccess access(get(QStringLiteral("/cdn/small.json")), nullptr, 20);
        QSignalSpy spy(&access, &KHttpAccess::done);
        QCOMPARE(access.timeout(), 20);
        QTest::qWait(200);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!access.isTimeout());
    }

    void defaultTimeout()
    {
        KHttpAccess access(nullptr, nullptr);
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
            KHttpAccess access(get(QStringLiteral("/cdn/small.json")), &callback, 5000);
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
