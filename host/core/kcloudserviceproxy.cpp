/*
 * Relays the account's state and the host's notices to plug-ins as signals. User data is read from
 * the account at each request, while the membership map and the init flag are held here. Without
 * an SDK or account the proxy still works, reporting a signed-out user.
 */
#include "kcloudserviceproxy.h"

#include "kaccountsdk.h"

#include <QCoreApplication>
#include <QTimer>

namespace
{
const char kClient[] = "revavava";
}

KCloudServiceProxy::KCloudServiceProxy(QObject* parent) : QObject(parent)
{
    if (auto* sdk = kacctoutsdk::KAccountSdkProxy::instance())
        m_account = sdk->getAccount(QLatin1String(kClient));
    if (m_account) {
        connect(m_account, &kacctoutsdk::KAccount::loginInfoChanged, this,
                &KCloudServiceProxy::onAccountChanged);
        connect(m_account, &kacctoutsdk::KAccount::userInfoChanged, this,
                &KCloudServiceProxy::onAccountChanged);
    }
    // Receivers connect right after construction: the signal must come later.
    QTimer::singleShot(0, this, &KCloudServiceProxy::onInit);
}

KCloudServiceProxy::~KCloudServiceProxy() = default;

KCloudServiceProxy* KCloudServiceProxy::instance()
{
    // The QPointer clears itself when the application object deletes its child, so a later
    // application object gets a fresh proxy.
    static QPointer<KCloudServiceProxy> proxy;
    if (!proxy && QCoreApplication::instance())
        proxy = new KCloudServiceProxy(QCoreApplication::instance());
    return proxy;
}

KQELUserInfo KCloudServiceProxy::getUserInfo() const
{
    if (!m_account || !m_account->isLogin())
        return KQELUserInfo();
    const kacctoutsdk::KLoginInfo info = m_account->loginInfo();
    return KQELUserInfo(m_account->userId(), m_account->userInfo().displayName, info.sessionId);
}

void KCloudServiceProxy::notifyLoginCancelled()
{
    emit logincancel();
}

void KCloudServiceProxy::notifyDisconnected()
{
    emit disconnected();
}

void KCloudServiceProxy::setVipInfo(const QMap<QString, QString>& info)
{
    // An equal map raises no signal.
    if (info == m_vipInfo)
        return;
    m_vipInfo = info;
    emit signal_vipInfoChanged(m_vipInfo);
}

void KCloudServiceProxy::onAccountChanged()
{
    // Both account signals end here, so changed user details can repeat the value 1.
    emit userInfoChange(m_account && m_account->isLogin() ? 1 : 0);
}

void KCloudServiceProxy::onInit()
{
    // Set before the signal, so receivers that ask isInitFinished() get true.
    m_initFinished = true;
    emit initFinished();
}
