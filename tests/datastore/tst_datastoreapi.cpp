// The data-store API object in-process against the simulator: calls still in flight
// when the object goes release their page callbacks unanswered, and the host's
// cloud-service proxy may go before it.

#include "core/kservicemanager.h"
#include "datastore/kdatastoreapiimpl.h"
#include "kaccountsdk.h"
#include "kapplication.h"
#include "kcloudserviceproxy.h"
#include "khostconfig.h"
#include "kmainwindow.h"
#include "kpagecallfakes.h"
#include "kpluginssettings.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "opensdk/network/revavavanetworkmanager.h"
#include "scripthost/kauthapiimpl.h"
#include "servicesim.h"

#include <QtTest>
#include <atomic>

using namespace pagefakes;
using namespace tmplhost;

namespace
{

const char kUser[] = "10001";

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
        KHostConfig::setValue("sheetapp.ini", "domains/openapi", base);
        {
            KPluginsSettings settings;
            settings.setValue("tmplhostopts/datastore_url", base);
        }
        m_session = m_sim->signIn(kUser, "demo10001");
        m_window = KxApplication::instance()->createMainWindow();
        signIn(QString::fromStdString(m_session));
        auto* auth = KServiceManager::instance()->authApi()->authManager();
        QTRY_COMPARE(auth->networkManager()->pendingCount(), 0);
        auth->setLocalAuth(kUser, "scope.userInfo", 1);
    }
    void cleanupTestCase()
    {
        delete m_window;
        KServiceManager::destroyInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The session follows the account; a call in flight when the object goes is ended
    // and its callback released without an answer.
    void pendingCallsEndWithTheObject()
    {
        auto* api = new KDataStoreApiImpl();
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

    // The proxy gone first: the object keeps the last session and calls still go out.
    void proxyGoneFirst()
    {
        KDataStoreApiImpl api;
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
