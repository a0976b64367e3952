/*
 * Builds the signed authorize request. authorizeTarget makes the path and query once; the text is
 * then appended to the "openapi" domain for the URL and passed to the inherited signing step, so
 * what is signed is what is sent. Without a download object or the host's domain table the request
 * is refused before anything is set.
 */
#include "opensdk/network/kcloudplatgetlogincode.h"

#include "kdomainmgr.h"
#include "kdownloadparams.h"
#include "opensdk/network/knetworkprocregistry.h"
#include "opensdk/network/kopensdkhost.h"

#include <QJsonArray>
#include <QUrl>

KCloudPlatGetLoginCode::KCloudPlatGetLoginCode(QObject* parent) : KCloudPlatNetworkProc(parent) {}

KCloudPlatGetLoginCode::~KCloudPlatGetLoginCode() = default;

QString KCloudPlatGetLoginCode::authorizeTarget(const opensdk::RequestParam& param)
{
    // Encoded, so that an app id or scope cannot add query items; plain ids and scope
    // names are unreserved and go out unchanged.
    auto encode = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    // Going through a variant lets a numeric id work too: 123 becomes "123".
    const QString appId = param.params.value(QStringLiteral("appid")).toVariant().toString();
    QString scope = QStringLiteral("get_user_info,pay_order");
    const QJsonArray extra = param.params.value(QStringLiteral("additionalScopes")).toArray();
    // Entries that are empty or not text are skipped: ["a,b", "", 5] adds only ",a%2Cb", since a
    // comma inside a name is encoded and the separating one is not.
    for (const QJsonValue& item : extra) {
        const QString s = item.toString();
        if (item.isString() && !s.isEmpty())
            scope += QLatin1Char(',') + encode(s);
    }
    // One arg call fills the places in a single pass; chained calls would take the "%20" of an
    // encoded id for a place marker.
    return QStringLiteral(
               "%1?response_type=code&appid=%2&autologin=true&redirect_uri=&scope=%3&state=null")
        .arg(QStringLiteral("/oauthapi/v2/authorize"), encode(appId), scope);
}

bool KCloudPlatGetLoginCode::buildRequest(KDownloadParams* download,
                                          const opensdk::RequestParam& param)
{
    KDomainMgr* domains = opensdk::hostDomainMgr();
    if (!download || !domains)
        return false;
    const QString target = authorizeTarget(param);
    download->setUrl(domains->getDomainUrl(QStringLiteral("openapi")) + target);
    download->setOperation(KDownloadParams::OpQuery);
    download->setPriority(2);
    download->setEnableSSL(true);
    addSignature(download, accessId(), secretKey(), target.toUtf8());
    addCredentials(download);
    return true;
}

INetworkProc* KCloudPlatGetLoginCode_Factory::create(QObject* parent)
{
    return new KCloudPlatGetLoginCode(parent);
}

namespace
{
const bool registered = opensdk::registerNetworkProcFactory(QStringLiteral("GetLoginCode"),
                                                            new KCloudPlatGetLoginCode_Factory);
}
