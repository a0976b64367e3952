#pragma once
// Sends open-platform requests: picks the procedure for the request type, lets it build
// the download parameters, starts the transfer on one KDownloadTask and announces each
// started request's end once with requestFinished. Destroying the manager drops the
// requests in flight without a signal.

#include "opensdk/network/inetworkproc.h"
#include "opensdk/network/requestparam.h"

#include <QMap>
#include <QObject>

class KDownloadTask;

class REvavAvaNetworkManager : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(REvavAvaNetworkManager)

public:
    explicit REvavAvaNetworkManager(QObject* parent = nullptr);
    ~REvavAvaNetworkManager() override;

    // The request id (a braced UUID), empty when the request was refused.
    QString request(const opensdk::RequestParam& param);

    // The procedure name of a request type; empty for types without one.
    static QString procedureName(int type);
    // Requests in flight.
    int pendingCount() const { return m_pending.size(); }

signals:
    void requestFinished(opensdk::RequestTask task);

protected slots:
    void onRequestUrlSuccess(TASKID id, QString savePath);
    // A success whose body comes with it, parsed here rather than by the procedure. No
    // transfer reports this way today; kept for a download source that hands bodies over.
    void onMultiRequestSuccess(TASKID id, QString savePath, QByteArray body);
    void onRequestUrlError(TASKID id, KDownloadErrorInfo info);

protected:
    INetworkProc* procedure(int type);
    KDownloadTask* downloadTask();

private:
    KDownloadTask* m_downloadTask = nullptr;
    QMap<TASKID, opensdk::RequestTask> m_pending;
    QMap<int, INetworkProc*> m_procedures;
};
