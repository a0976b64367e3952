// The app information reply of the add-in chooser, up to its launch records: the open
// platform's status check (KOpenPlatNetworkProc::digestReply), then the "result" map
// read into packages (opensdk::parseAppLaunchInfos) and their versions compared.

#include "fuzzsupport.h"

#include "kdownloadtypes.h"
#include "opensdk/launch/applaunchinfo.h"
#include "opensdk/network/kopenplatnetworkproc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QVariantMap response;
    KDownloadErrorInfo error;
    // A reply that the status check turns down has no packages to examine, so the input ends here
    // without a finding.
    if (!KOpenPlatNetworkProc::digestReply(QString::fromUtf8(fuzz::inputBytes(data, size)),
                                           QStringLiteral("KOpenPlatNetworkProc"), &response,
                                           &error))
        return 0;
    // A missing "result", or one that is not a map, becomes an empty map. The count check then
    // allows no packages at all.
    const QVariantMap result = response.value(QStringLiteral("result")).toMap();
    const QList<opensdk::AppLaunchInfo> infos = opensdk::parseAppLaunchInfos(result);
    // The parser may leave entries out but must not invent any: two entries in "urls" allow at
    // most two packages.
    if (infos.size() > result.value(QStringLiteral("urls")).toList().size())
        fuzz::fail("more packages than the reply lists");
    const QString minjs = result.value(QStringLiteral("minjs")).toString();
    for (const opensdk::AppLaunchInfo& info : infos) {
        if (info.runMode == 2)
            fuzz::fail("a withdrawn package is listed");
        if (!info.url.isEmpty() && !info.fullPkg.isEmpty())
            fuzz::fail("a package with both a page and a zip");
        bool ok = false;
        const int order = opensdk::compareVersion(info.jsVer, minjs, &ok);
        // Swapping the versions must only flip the sign: 1 one way needs -1 the other, and 0 stays
        // 0.
        if (ok && opensdk::compareVersion(minjs, info.jsVer) != -order)
            fuzz::fail("version order is not symmetric", info.jsVer + QLatin1Char(' ') + minjs);
        // With a well-formed minjs, success depends on jsVer alone. When minjs is malformed, this
        // check is skipped.
        if (ok != opensdk::isWellFormedVersion(info.jsVer) && opensdk::isWellFormedVersion(minjs))
            fuzz::fail("a version compared that is malformed", info.jsVer);
    }
    return 0;
}
