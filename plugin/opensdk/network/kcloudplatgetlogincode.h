#pragma once
// "GetLoginCode": the signed authorize request that yields a login code for an app,
// always with the session cookie. params: "appid", optional "additionalScopes" (texts).

#include "opensdk/network/kcloudplatnetworkproc.h"

class KCloudPlatGetLoginCode : public KCloudPlatNetworkProc
{
public:
    explicit KCloudPlatGetLoginCode(QObject* parent = nullptr);
    ~KCloudPlatGetLoginCode() override;

    bool buildRequest(KDownloadParams* download, const opensdk::RequestParam& param) override;

    // The path and query that are sent and signed.
    static QString authorizeTarget(const opensdk::RequestParam& param);

private:
    Q_DISABLE_COPY(KCloudPlatGetLoginCode)
};

struct KCloudPlatGetLoginCode_Factory : INetworkProcFactory {
    INetworkProc* create(QObject* parent) override;
};
