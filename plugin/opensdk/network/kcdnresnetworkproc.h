#pragma once
// "GetCdnResource": operation 2 downloads host + path straight into the file named by
// the option "filePath"; other operations are built as common requests.

#include "opensdk/network/kcommonnetworkproc.h"

class KCdnResNetworkProc : public KCommonNetWorkProc
{
public:
    explicit KCdnResNetworkProc(QObject* parent = nullptr);
    ~KCdnResNetworkProc() override;

    bool buildRequest(KDownloadParams* download, const opensdk::RequestParam& param) override;

private:
    Q_DISABLE_COPY(KCdnResNetworkProc)
};

struct KCdnResNetworkProc_Factory : INetworkProcFactory {
    INetworkProc* create(QObject* parent) override;
};
