#pragma once
// The platform credentials of this client, as the host's credential service answers
// them. Here they come from sheetapp.ini, group "credentials":
//   <service>_access_id, <service>_secret_key   (service: "account", "openplat", ...)
// Nothing is built in: unset values are empty. The secret is only answered for the
// access id it belongs to.

#include <QString>

namespace qel
{
namespace nimbus
{

QString rpcQueryQelAccessID(const QString& product, const QString& service);
QString rpcQueryQelSecretKey(const QString& product, const QString& service,
                             const QString& accessId);

} // namespace nimbus
} // namespace qel
