#pragma once
// The host services the procedures read: the account SDK's session id, the domain
// table, and the plug-in's settings group with the credential overrides.

#include <QString>

class KDomainMgr;

namespace opensdk
{

// The session id of the "revavava" account; empty when signed out or without an SDK.
QString hostSessionId();
// The host's domain table; null when the host has none.
KDomainMgr* hostDomainMgr();
// Base name of the module file this code lives in ("tmplhost" for tmplhost.so): the
// plug-in's group in the plug-in settings.
QString pluginSettingsGroup();
// The value of key in that group, fallback when the key is absent.
QString pluginSetting(const QString& key, const QString& fallback);

} // namespace opensdk
