#include "kaccountsdk.h"

#include "khostconfig.h"

#include <QCoreApplication>
#include <QPointer>

namespace kacctoutsdk
{

namespace
{
const char kClient[] = "revavava";
}

KAccount::KAccount(const QString& client, QObject* parent) : QObject(parent), m_client(client)
{
    reload();
}

KAccount::~KAccount() = default;

void KAccount::setLoginInfo(const KLoginInfo& info)
{
    m_info = info;
    emit loginInfoChanged();
}

void KAccount::reload()
{
    const QString path = QStringLiteral("sheetapp.ini");
    KHostConfig::warnIfReadableByOthers(KHostConfig::filePath(path));
    const auto settings = KHostConfig::open(path);
    settings->beginGroup(QStringLiteral("account"));
    KLoginInfo info;
    info.userId = settings->value(QStringLiteral("user_id")).toString();
    if (!info.userId.isEmpty()) {
        info.sessionId = settings->value(QStringLiteral("session_id")).toString();
        info.nickname = settings->value(QStringLiteral("nickname")).toString();
        info.loginType = 1;
    }
    m_info = info;
}

KAccountSdkProxy::KAccountSdkProxy(QObject* parent) : QObject(parent) {}

KAccountSdkProxy::~KAccountSdkProxy() = default;

KAccountSdkProxy* KAccountSdkProxy::instance()
{
    static QPointer<KAccountSdkProxy> proxy;
    if (!proxy && QCoreApplication::instance())
        proxy = new KAccountSdkProxy(QCoreApplication::instance());
    return proxy;
}

KAccount* KAccountSdkProxy::getAccount(const QString& client)
{
    if (client != QLatin1String(kClient))
        return nullptr;
    KAccount*& account = m_accounts[client];
    if (!account)
        account = new KAccount(client, this);
    return account;
}

} // namespace kacctoutsdk
