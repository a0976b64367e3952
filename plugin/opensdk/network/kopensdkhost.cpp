/*
 * Reads what the procedures need from the running host: the session id, the domain table and the
 * signing credentials. platformCredentials asks the credential service first and passes the
 * results as fallbacks to pluginSetting, which looks in the group named after this module.
 */
#include "opensdk/network/kopensdkhost.h"

#include "kaccountsdk.h"
#include "kcoreapplication.h"
#include "kdomainmgr.h"
#include "kmodule.h"
#include "kpluginssettings.h"
#include "kqelcredentials.h"

#include <QFileInfo>

namespace opensdk
{

QString hostSessionId()
{
    kacctoutsdk::KAccountSdkProxy* sdk = KCoreApplication::getAccountSDK();
    if (!sdk)
        return QString();
    kacctoutsdk::KAccount* account = sdk->getAccount(QStringLiteral("revavava"));
    return account ? account->loginInfo().sessionId : QString();
}

KDomainMgr* hostDomainMgr()
{
    return KCoreApplication::getDomainMgr();
}

QString pluginSettingsGroup()
{
    // Worked out once and kept; the address of this very function tells the system which module to
    // name.
    static const QString group = [] {
        char16_t buffer[4096];
        const uint32_t n = osGetModuleFileName(reinterpret_cast<const void*>(&pluginSettingsGroup),
                                               buffer, sizeof(buffer) / sizeof(buffer[0]));
        QString name;
        // A length equal to the buffer size is taken as cut off and, like 0, leads to the name
        // "tmplhost".
        if (n > 0 && n < sizeof(buffer) / sizeof(buffer[0]))
            name = QFileInfo(QString::fromUtf16(buffer, int(n))).completeBaseName();
        return name.isEmpty() ? QStringLiteral("tmplhost") : name;
    }();
    return group;
}

QString pluginSetting(const QString& key, const QString& fallback)
{
    KPluginsSettings settings;
    settings.beginGroup(pluginSettingsGroup());
    return settings.value(key, fallback).toString();
}

PlatformCredentials platformCredentials(const QString& service, const QString& accessIdSetting,
                                        const QString& secretKeySetting)
{
    const QString product = QStringLiteral("pc-office");
    const QString id = qel::nimbus::rpcQueryQelAccessID(product, service);
    // The secret is looked up for the host's id, before a setting may replace that id.
    const QString key = qel::nimbus::rpcQueryQelSecretKey(product, service, id);
    return {pluginSetting(accessIdSetting, id), pluginSetting(secretKeySetting, key)};
}

} // namespace opensdk
