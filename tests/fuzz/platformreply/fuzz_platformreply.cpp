// The replies of the open platform (grants, app sessions and information: the status
// check of KOpenPlatNetworkProc::digestReply) and of the cloud platform's authorize
// endpoint (the login code: KCommonNetWorkProc::parseReplyObject), read from the body's
// text as the procedures read it.

#include "fuzzsupport.h"

#include "kdownloadtypes.h"
#include "opensdk/network/kcommonnetworkproc.h"
#include "opensdk/network/kopenplatnetworkproc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::inputBytes(data, size));

    QVariantMap response;
    KDownloadErrorInfo error;
    const bool ok = KOpenPlatNetworkProc::digestReply(text, QStringLiteral("KOpenPlatNetworkProc"),
                                                      &response, &error);
    if (ok && error.errorCode != 0)
        fuzz::fail("a granted reply with an error");
    if (!ok && (error.errorCode == 0 || error.errorMsg.isEmpty()))
        fuzz::fail("a refused reply without an error");
    // What the grant sync and the chooser read of it.
    for (const QVariant& scope : response.value(QStringLiteral("power")).toList())
        (void)scope.toString();

    const QVariantMap login = KCommonNetWorkProc::parseReplyObject(text);
    const QVariant result = login.value(QStringLiteral("result"));
    if (!result.isValid() || result.toLongLong() == 0)
        (void)login.value(QStringLiteral("code")).toString();
    return 0;
}
