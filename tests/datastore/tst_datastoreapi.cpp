// The data-store API object in-process against the simulator: calls still in flight
// when the object goes release their page callbacks unanswered, and the host's
// cloud-service proxy may go before it.

#include "datastore/kdatastoreapiimpl.h"
#include "kaccountsdk.h"
#include "kapplication.h"
#include "kcloudserviceproxy.h"
#include "kdownloadmgr.h"
#include "kguistallmeter.h"
#include "khostconfig.h"
#include "kmainwindow.h"
#include "kpagecallfakes.h"
#include "kpluginssettings.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "opensdk/network/revavavanetworkmanager.h"
#include "scripthost/kauthapiimpl.h"
#include "servicemanager/kservicemanager.h"
#include "servicesim.h"

#include <QtTest>
#include <atomic>

using namespace pagefakes;
using namespace tmplhost;

namespace
{

const char kUser[] = "10001";

// The same user id goes into both the login info and the user info, so a second call with another
// session id changes just the session, as pendingCallsEndWithTheObject does. The account key
// "revavava" must be the one the API object reads.
void signIn(const QString& sessionId)
{
    kacctoutsdk::KLoginInfo info;
    info.userId = kUser;
    info.sessionId = sessionId;
    info.loginType = 1;
    kacctoutsdk::KUserInfo user;
    user.userId = kUser;
    kacctoutsdk::KAccountSdkProxy::instance()->getAccount("revavava")->setAccount(info, user);
}

// A page function that notes, in one list shared with others, when it was answered.
class OrderedCallback final : public pagefakes::StackCallback
{
public:
    // The list is borrowed, not owned, so it must outlive the callback. Two callbacks given the
    // same list record their relative order, which separate lists could not show.
    OrderedCallback(QStringList* order, QString name) : m_order(order), m_name(std::move(name)) {}
    HRESULT call(VARIANT* args, int count) override
    {
        m_order->append(m_name);
        // SysStringLen counts UTF-16 units, so the text is copied by length and not cut at an
        // embedded null. With another argument count or type the name is still recorded and text
        // stays empty.
        if (count == 1 && args[0].vt == VT_BSTR)
            text = QString::fromUtf16(args[0].bstrVal, int(SysStringLen(args[0].bstrVal)));
        return S_OK;
    }
    QString text;

private:
    QStringList* m_order;
    QString m_name;
};

// A text that is not JSON, or lacks "result", falls through the empty Qt objects to an empty
// string, so the caller's comparison fails with a readable difference.
QString errorCodeOf(const QString& answer)
{
    return QJsonDocument::fromJson(answer.toUtf8())
        .object()
        .value("result")
        .toObject()
        .value("error_code")
        .toString();
}

} // namespace

class TestDataStoreApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServiceSim> m_sim;
    std::string m_session;
    KxMainWindow* m_window = nullptr;

private slots:
    void initTestCase()
    {
        m_sim = std::make_unique<ServiceSim>();
        QVERIFY(m_sim->start(0));
        const QString base = QString::fromStdString(m_sim->baseUrl());
        // Both addresses must point at the simulator before the window and the API objects exist,
        // or they could start out with other settings.
        KHostConfig::setValue("sheetapp.ini", "domains/openapi", base);
        {
            KPluginsSettings settings;
            settings.setValue("tmplhostopts/datastore_url", base);
        }
        m_session = m_sim->signIn(kUser, "demo10001");
        m_window = KxApplication::instance()->createMainWindow();
        signIn(QString::fromStdString(m_session));
        auto* auth = KServiceManager::instance()->authApi()->authManager();
        // The sign-in may start requests of its own. They are drained first so that the local
        // grant is set with nothing outstanding.
        QTRY_COMPARE(auth->networkManager()->pendingCount(), 0);
        auth->setLocalAuth(kUser, "scope.userInfo", 1);
    }
    void cleanupTestCase()
    {
        delete m_window;
        KServiceManager::destroyInstance();
        // No event loop is running here, so objects handed to deleteLater would linger. The
        // deferred deletes are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The session follows the account; a call in flight when the object goes is ended
    // and its callback released without an answer.
    void pendingCallsEndWithTheObject()
    {
        auto* api = new KDataStoreApiImpl(nullptr, KServiceManager::instance()->userInfoGate());
        QCOMPARE(api->sessionId(), QString::fromStdString(m_session));
        signIn(QStringLiteral("other-session"));
        QCOMPARE(api->sessionId(), QStringLiteral("other-session"));
        signIn(QString::fromStdString(m_session));

        ServiceSim::Fault slow;
        slow.path = "/search/v1/qel_search";
        slow.delayMs = 3000;
        m_sim->addFault(slow);
        RecordingCallback a, b;
        const VARIANT va = unknownOf(&a), vb = unknownOf(&b);
        api->searchDataStore("600000", "stock", 1, 10, &va);
        api->getDataStoreFuncsData("stock", "600000.SH", "close", &vb);
        QCOMPARE(api->pendingCount(), 2);
        QVERIFY(a.refs > 1);
        QTRY_VERIFY(m_sim->waitForRequests(1, 0, "/auth/v1/qel_notime_data_auth"));
        QTRY_COMPARE(b.calls.size(), 1);
        QCOMPARE(b.refs.load(), ULONG(1));
        QCOMPARE(api->pendingCount(), 1);
        delete api;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(a.refs.load(), ULONG(1));
        QVERIFY(a.calls.isEmpty());
        m_sim->clearFaults();
    }

    // Hostile replies end in the call's normal answer; the window never waits on them.
    void hostileReplies_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("errorCode");
        QTest::newRow("gzip bomb") << 0 << "NETWORK_ERROR";
        QTest::newRow("endless reply") << 1 << "NETWORK_ERROR";
        QTest::newRow("40 MB reply") << 2 << "NETWORK_ERROR";
        QTest::newRow("Set-Cookie flood") << 3 << "NETWORK_ERROR";
        QTest::newRow("nested 100000 deep") << 4 << "INVALID_JSON";
        QTest::newRow("302 to another origin") << 5 << "NETWORK_ERROR";
        QTest::newRow("307 to another origin") << 6 << "NETWORK_ERROR";
    }
    void hostileReplies()
    {
        QFETCH(int, kind);
        QFETCH(QString, errorCode);
        ServiceSim other;
        QVERIFY(other.start(0));
        ServiceSim::Fault fault;
        fault.path = "/search/v1/qel_search";
        if (kind == 0)
            fault.gzipBombBytes = quint64(4) << 30;
        if (kind == 1)
            fault.endless = true;
        if (kind == 2)
            fault.hugeBodyBytes = 40 * 1000 * 1000;
        if (kind == 3) {
            fault.headerFlood = 2000;
            fault.floodHeader = "Set-Cookie";
        }
        if (kind == 4)
            fault.deepJson = 100000;
        if (kind == 5 || kind == 6) {
            fault.status = kind == 5 ? 302 : 307;
            fault.redirect = other.baseUrl() + "/search/v1/qel_search";
        }
        m_sim->addFault(fault);

        KDataStoreApiImpl api(nullptr, KServiceManager::instance()->userInfoGate());
        pagefakes::GuiStallMeter meter;
        RecordingCallback cb;
        const VARIANT v = unknownOf(&cb);
        api.searchDataStore("600000", "stock", 1, 10, &v);
        QTRY_COMPARE_WITH_TIMEOUT(cb.calls.size(), 1, 20000);
        const qint64 stall = meter.longestStallMs();
        QCOMPARE(errorCodeOf(cb.calls.first()), errorCode);
        QVERIFY2(stall < 400, qPrintable(QString::number(stall)));
        QVERIFY(other.requests().empty());
        QCOMPARE(api.pendingCount(), 0);
        m_sim->clearFaults();
    }

    // A large reply is parsed and its answer built off the GUI thread; a small one that
    // ends after it is still answered after it.
    void answersOffTheGuiThreadInOrder()
    {
        QByteArray big = "{\"code\":0,\"data\":{\"rows\":[";
        for (int i = 0; big.size() < 24 * 1000 * 1000; ++i)
            big += (i ? "," : "") + QByteArray("{\"date\":\"2025-03-03\",\"close\":") +
                   QByteArray::number(i) + ".25,\"pe_ttm\":" + QByteArray::number(i % 97) + "}";
        big += "]}}";
        ServiceSim::Fault fault;
        fault.path = "/search/v1/qel_search";
        fault.replaceBody = true;
        fault.body = big.toStdString();
        m_sim->addFault(fault);
        m_sim->clearRequests();

        KDataStoreApiImpl api(nullptr, KServiceManager::instance()->userInfoGate());
        QStringList order;
        OrderedCallback first(&order, "big"), second(&order, "small");
        const VARIANT v1 = unknownOf(&first), v2 = unknownOf(&second);
        pagefakes::GuiStallMeter meter;
        api.searchDataStore("600000", "stock", 1, 10, &v1);
        QVERIFY(m_sim->waitForRequests(1, 5000, "/search/v1/qel_search"));
        meter.restart(); // the wait above held the thread, not the client
        QElapsedTimer clock;
        clock.start();
        // The big reply has arrived once its transfer is done; its answer is being built.
        QTRY_COMPARE_WITH_TIMEOUT(KDownloadMgr::defaultInstance()->pendingCount(), 0, 10000);
        QCOMPARE(first.text, QString());
        api.getDataStoreFuncsData("stock", "600000.SH", "close", &v2);
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 60000);
        const qint64 stall = meter.longestStallMs(); // before this test's own parsing below
        const qint64 took = clock.elapsed();
        QCOMPARE(order, (QStringList{"big", "small"}));
        QCOMPARE(errorCodeOf(first.text), QStringLiteral("SUCCESS"));
        QCOMPARE(errorCodeOf(second.text), QStringLiteral("SUCCESS"));
        QVERIFY(first.text.size() > 20 * 1000 * 1000);
        qInfo("longest GUI stall while a 24 MB reply was answered: %lld ms of %lld", stall, took);
        // Read and written on the GUI thread, the answer would hold it for most of the
        // time it took; a loaded machine stretches both, so the stall is also weighed
        // against that time.
        QVERIFY2(stall < qMax<qint64>(400, took / 2),
                 qPrintable(QStringLiteral("%1 ms of %2").arg(stall).arg(took)));
        m_sim->clearFaults();
    }

    // The proxy gone first: the object keeps the last session and calls still go out.
    void proxyGoneFirst()
    {
        KDataStoreApiImpl api(nullptr, KServiceManager::instance()->userInfoGate());
        delete KCloudServiceProxy::instance();
        RecordingCallback cb;
        const VARIANT v = unknownOf(&cb);
        m_sim->clearRequests();
        api.isDataStoreLogined(&v);
        QTRY_COMPARE(cb.calls.size(), 1);
        const auto r = m_sim->lastRequest("/user/v1/is_login");
        QVERIFY(r);
        QCOMPARE(r->header("Cookie"), "qel_sid=" + m_session);
    }
};

int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    int rc = 0;
    {
        TestDataStoreApi t;
        rc = QTest::qExec(&t, argc, argv);
    }
    return rc;
}

#include "tst_datastoreapi.moc"
