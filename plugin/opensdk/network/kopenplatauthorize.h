#pragma once
// "OpenPlatAuthorize": the platform's signed writes (grant, change, withdraw): POST,
// PUT and DELETE only, signed over path, method, compact JSON body and time.

#include "opensdk/network/kopenplatnetworkproc.h"

class KOpenPlatAuthorize : public KOpenPlatNetworkProc
{
    Q_OBJECT
public:
    explicit KOpenPlatAuthorize(QObject* parent = nullptr);
    ~KOpenPlatAuthorize() override;

    bool buildRequest(KDownloadParams* download, const opensdk::RequestParam& param) override;

private:
    Q_DISABLE_COPY(KOpenPlatAuthorize)
};

struct KOpenPlatAuthorize_Factory : INetworkProcFactory {
    INetworkProc* create(QObject* parent) override;
};
