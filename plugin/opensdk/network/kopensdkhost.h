#pragma once
// The host services the procedures read: the account SDK's session id, the domain
// table, and the plug-in's settings group with the credential overrides.

#include <QString>

class KDomainMgr;

namespace opensdk
{

// The session id of the "revavava" account of the host's account SDK; empty when
// signed out or outside the host.
QString hostSessionId();
// The host's domain table; null outside the host.
KDomainMgr* hostDomainMgr();
// Base name of the module file this code lives in ("tmplhost" for tmplhost.so): the
// plug-in's group in the plug-in settings.
QString pluginSettingsGroup();
// The value of key in that group, fallback when the key is absent.
QString pluginSetting(const QString& key, const QString& fallback);

// A platform service's signing pair.
struct PlatformCredentials {
    QString accessId;
    QString secretKey; // only ever enters a digest
};
// The host's credentials of service ("account", "openplat") for the office product, each
// replaced by the plug-in setting of the given name when that is set.
PlatformCredentials platformCredentials(const QString& service, const QString& accessIdSetting,
                                        const QString& secretKeySetting);

} // namespace opensdk
