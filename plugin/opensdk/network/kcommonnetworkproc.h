#pragma once
// "CommonNetworkProc": URL, query string or JSON body, operation and, on demand, the
// session cookie; the reply is read as a JSON object. Base of the other procedures.

#include "opensdk/network/inetworkproc.h"

#include <QObject>
#include <QVariantMap>

class KDownloadTask;

class KCommonNetWorkProc : public QObject, public INetworkProc
{
public:
    explicit KCommonNetWorkProc(QObject* parent = nullptr);
    ~KCommonNetWorkProc() override;

    // Sets the cookie "qel_sid=<session id>" (empty id when signed out).
    virtual bool addCredentials(KDownloadParams* download);
    // Body of the task's last response as UTF-8; its downloaded data when that is empty.
    virtual QString responseText(KDownloadTask* task);

    bool buildRequest(KDownloadParams* download, const opensdk::RequestParam& param) override;
    bool handleResponse(opensdk::RequestTask* task) override;

    // The reply text as a JSON object; empty when it is not one.
    static QVariantMap parseReplyObject(const QString& text);

private:
    Q_DISABLE_COPY(KCommonNetWorkProc)
};

struct KCommonNetWorkProc_Factory : INetworkProcFactory {
    INetworkProc* create(QObject* parent) override;
};
