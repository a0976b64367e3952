#pragma once
// Requests to the cloud platform carry a "QEL-2:" signature: Date, Content-Md5 of the
// signed content, Content-Type and an Authorization made of the access id and a SHA-1
// over the secret key and those headers. The credentials come from the host's
// credential service; the plug-in settings may override them.

#include "opensdk/network/kcommonnetworkproc.h"

#include <QDateTime>
#include <memory>

namespace opensdk
{
struct PlatformCredentials;
}

class KCloudPlatNetworkProc : public KCommonNetWorkProc
{
public:
    explicit KCloudPlatNetworkProc(QObject* parent = nullptr);
    ~KCloudPlatNetworkProc() override;

    virtual QString accessId();
    virtual QString secretKey();
    virtual bool addSignature(KDownloadParams* download, const QString& accessId,
                              const QString& secretKey, const QByteArray& content);

    // "Tue, 05 Mar 2024 09:07:03 GMT", English names whatever the locale.
    static QString httpDate(const QDateTime& time);
    // 32 lower-case hex digits; empty for empty content.
    static QString contentMd5(const QByteArray& content);
    // SHA-1 over secret key, content MD5, content type and date (40 hex digits).
    static QString qel2Signature(const QString& secretKey, const QString& contentMd5,
                                 const QString& date);

private:
    Q_DISABLE_COPY(KCloudPlatNetworkProc)
    std::unique_ptr<opensdk::PlatformCredentials> d;
};
