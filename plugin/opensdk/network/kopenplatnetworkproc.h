#pragma once
// "OpenPlatNetworkProc": requests built like common ones whose replies must be JSON
// objects with "status" 0 (or none). Its writes carry the "time"/"key"/"sign" headers
// (KOpenPlatAuthorize). Credentials as for the cloud platform, service "openplat".

#include "opensdk/network/kcommonnetworkproc.h"

#include <memory>

namespace opensdk
{
struct PlatformCredentials;
}

struct KDownloadErrorInfo;

class KOpenPlatNetworkProc : public KCommonNetWorkProc
{
    Q_OBJECT
public:
    explicit KOpenPlatNetworkProc(QObject* parent = nullptr);
    ~KOpenPlatNetworkProc() override;

    virtual QString accessId();
    virtual QString secretKey();
    // MD5 (32 lower-case hex digits) over path, method, body, time and secret key.
    virtual QString makeSign(const QString& path, const QString& method, const QString& body,
                             const QString& time, const QString& secretKey);
    virtual bool addOpenPlatSignature(KDownloadParams* download, const QString& path,
                                      const QString& method, const QString& body);

    bool handleResponse(opensdk::RequestTask* task) override;

    enum { kRespondFailed = 1000 };
    // Reads a reply: true and *response filled for an object whose "status" is 0 or
    // absent; else false and *error = 1000 with the failure text naming className.
    static bool digestReply(const QString& text, const QString& className, QVariantMap* response,
                            KDownloadErrorInfo* error);

private:
    Q_DISABLE_COPY(KOpenPlatNetworkProc)
    std::unique_ptr<opensdk::PlatformCredentials> d;
};

struct KOpenPlatNetworkProc_Factory : INetworkProcFactory {
    INetworkProc* create(QObject* parent) override;
};
