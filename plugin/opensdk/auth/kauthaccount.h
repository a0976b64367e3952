#pragma once
// The host account as app authorization sees it: the "revavava" account of the host's
// account SDK. Without an SDK every function gives its empty result. Also the usage
// events of app authorization.

#include "kaccountsdk.h"

#include <QString>

class QObject;

namespace opensdk
{

// Connects receiver's slot (a SLOT() signature) to the account's change; the host's
// success flag, false without an account SDK.
bool connectLoginInfoChanged(const QObject* receiver, const char* slot);
bool connectUserInfoChanged(const QObject* receiver, const char* slot);

// The login information; loginType is the login state (1: logged in). All empty and
// 0 without an account.
kacctoutsdk::KLoginInfo currentLoginInfo();
// Empty without an account or when logged out.
QString currentUserId();
// The user's display name and avatar path; all empty without an account.
kacctoutsdk::KUserInfo currentUserInfo();

// Posts "vas_tabapp_<action>" to the host collector with key1/key2 (when not empty)
// and "appid"; returns at once when there is no collector.
void postTabAppEvent(const QString& action, const QString& appId, const QString& key1,
                     const QString& value1, const QString& key2 = QString(),
                     const QString& value2 = QString());

} // namespace opensdk
