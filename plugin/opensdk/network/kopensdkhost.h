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

} // namespace opensdk
