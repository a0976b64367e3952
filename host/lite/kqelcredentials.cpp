#include "kqelcredentials.h"

#include "khostconfig.h"
#include "khttpheadervalue.h"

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
    const QString key = QStringLiteral("credentials/%1_%2").arg(service, QLatin1String(what));
    const QString value = settings->value(key).toString();
    // An access id goes into request headers: one that would not stay one header is unset.
    if (qstrcmp(what, "access_id") == 0 && !khttp::isSafeHeaderValue(value)) {
        qWarning("sheetapp: %s: %s holds a line break or a NUL; it is ignored",
                 qPrintable(KHostConfig::filePath(path)), qPrintable(key));
        return QString();
    }
    return value;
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
