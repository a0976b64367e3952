/*
 * Reaches the host's account SDK and event collector through free functions that keep no state:
 * the SDK or the collector is looked up again on each call, and a null one leads to an empty
 * value, false or no action. The two connect functions ask the SDK itself, while the three current
 * functions go through account() and so share its null handling.
 */
#include "kauthaccount.h"

#include "kapplication.h"
#include "kdcinfoc.h"

#include <QHash>

namespace opensdk
{

namespace
{

kacctoutsdk::KAccount* account()
{
    kacctoutsdk::KAccountSdkProxy* sdk = KCoreApplication::getAccountSDK();
    return sdk ? sdk->getAccount(QStringLiteral("revavava")) : nullptr;
}

} // namespace

bool connectLoginInfoChanged(const QObject* receiver, const char* slot)
{
    kacctoutsdk::KAccountSdkProxy* sdk = KCoreApplication::getAccountSDK();
    return sdk && sdk->connectToLoginInfoChanged(QStringLiteral("revavava"), receiver, slot);
}

bool connectUserInfoChanged(const QObject* receiver, const char* slot)
{
    kacctoutsdk::KAccountSdkProxy* sdk = KCoreApplication::getAccountSDK();
    return sdk && sdk->connectToUserInfoChanged(QStringLiteral("revavava"), receiver, slot);
}

kacctoutsdk::KLoginInfo currentLoginInfo()
{
    kacctoutsdk::KAccount* a = account();
    return a ? a->loginInfo() : kacctoutsdk::KLoginInfo();
}

QString currentUserId()
{
    kacctoutsdk::KAccount* a = account();
    return a ? a->userId() : QString();
}

kacctoutsdk::KUserInfo currentUserInfo()
{
    kacctoutsdk::KAccount* a = account();
    return a ? a->userInfo() : kacctoutsdk::KUserInfo();
}

void postTabAppEvent(const QString& action, const QString& appId, const QString& key1,
                     const QString& value1, const QString& key2, const QString& value2)
{
    KDcInfoC* collector = KDcInfoC::instance();
    if (!collector)
        return;
    QHash<QString, QString> fields;
    if (!key1.isEmpty())
        fields.insert(key1, value1);
    if (!key2.isEmpty())
        fields.insert(key2, value2);
    // Goes in last because QHash::insert() replaces an existing entry: a caller's key named
    // "appid" cannot displace the app id. In the same way, value2 wins when key1 and key2 are
    // equal.
    fields.insert(QStringLiteral("appid"), appId);
    collector->postGeneralEvent(QStringLiteral("vas_tabapp_") + action, fields, 0, 0,
                                KDcProbability_Always, true);
}

} // namespace opensdk
