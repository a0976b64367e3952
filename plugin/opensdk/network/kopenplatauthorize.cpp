/*
 * Signs a write and then leaves URL, body and operation to the common builder. The operation is
 * first mapped to the method name that enters the signature, and one not in the list is refused
 * before the download is touched.
 */
#include "opensdk/network/kopenplatauthorize.h"

#include "kdownloadparams.h"
#include "opensdk/network/knetworkprocregistry.h"
#include "opensdk/network/krequestbody.h"

KOpenPlatAuthorize::KOpenPlatAuthorize(QObject* parent) : KOpenPlatNetworkProc(parent) {}

KOpenPlatAuthorize::~KOpenPlatAuthorize() = default;

bool KOpenPlatAuthorize::buildRequest(KDownloadParams* download, const opensdk::RequestParam& param)
{
    if (!download)
        return false;
    QString method;
    switch (param.operation) {
    case KDownloadParams::OpPost:
        method = QStringLiteral("POST");
        break;
    case KDownloadParams::OpPut:
        method = QStringLiteral("PUT");
        break;
    case KDownloadParams::OpDelete:
        method = QStringLiteral("DELETE");
        break;
    default:
        return false; // reads are not signed writes
    }
    // The same text the common step sends; an empty object is signed as "{}" although
    // no body goes out.
    const QString body = QString::fromUtf8(opensdk::compactJson(param.params));
    // The path is signed without the host. The common step may still refuse the content type, and
    // a download refused there already carries these headers.
    addOpenPlatSignature(download, param.path, method, body);
    return KCommonNetWorkProc::buildRequest(download, param);
}

INetworkProc* KOpenPlatAuthorize_Factory::create(QObject* parent)
{
    return new KOpenPlatAuthorize(parent);
}

namespace
{
const bool registered = opensdk::registerNetworkProcFactory(QStringLiteral("OpenPlatAuthorize"),
                                                            new KOpenPlatAuthorize_Factory);
}
