/*
 * Answers both credential lookups from one ini file, going through KHostConfig::open for each
 * value; the secret lookup first reads the configured id and compares it.
 */
#include "kqelcredentials.h"

#include "khostconfig.h"

namespace qel
{
namespace nimbus
{

namespace
{
QString credential(const QString& service, const char* what)
{
    if (service.isEmpty())
        return QString();
    const QString path = QStringLiteral("sheetapp.ini");
    static bool warned = false; // once per process is enough
    if (!warned)
        warned = KHostConfig::warnIfReadableByOthers(KHostConfig::filePath(path));
    const auto settings = KHostConfig::open(path);
    // Service "account" with "access_id" reads the key credentials/account_access_id; an unset key
    // gives an empty string.
    return settings->value(QStringLiteral("credentials/%1_%2").arg(service, QLatin1String(what)))
        .toString();
}
} // namespace

QString rpcQueryQelAccessID(const QString& product, const QString& service)
{
    Q_UNUSED(product) // one product per host here
    return credential(service, "access_id");
}

QString rpcQueryQelSecretKey(const QString& product, const QString& service,
                             const QString& accessId)
{
    Q_UNUSED(product)
    const QString configuredId = credential(service, "access_id");
    // An unset id is refused separately, because it would equal an empty accessId.
    if (configuredId.isEmpty() || configuredId != accessId)
        return QString();
    return credential(service, "secret_key");
}

} // namespace nimbus
} // namespace qel
