/*
 * Builds a get that saves host + path straight to a file, hands other operations to the common
 * builder, and registers its factory by name during static initialisation.
 */
#include "opensdk/network/kcdnresnetworkproc.h"

#include "kdownloadparams.h"
#include "opensdk/network/knetworkprocregistry.h"

KCdnResNetworkProc::KCdnResNetworkProc(QObject* parent) : KCommonNetWorkProc(parent) {}

KCdnResNetworkProc::~KCdnResNetworkProc() = default;

bool KCdnResNetworkProc::buildRequest(KDownloadParams* download, const opensdk::RequestParam& param)
{
    if (!download)
        return false;
    if (param.operation != KDownloadParams::OpGet)
        return KCommonNetWorkProc::buildRequest(download, param);
    // This branch reads neither params, contentType nor needAuth, so no query, body or cookie is
    // set; a missing filePath gives an empty save path.
    download->setSavePath(param.options.value(QStringLiteral("filePath")).toString());
    download->setOperation(KDownloadParams::OpGet);
    download->setUrl(param.host + param.path);
    return true;
}

INetworkProc* KCdnResNetworkProc_Factory::create(QObject* parent)
{
    return new KCdnResNetworkProc(parent);
}

namespace
{
const bool registered = opensdk::registerNetworkProcFactory(QStringLiteral("GetCdnResource"),
                                                            new KCdnResNetworkProc_Factory);
}
