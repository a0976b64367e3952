#pragma once
// A listener for transfers of the download manager. One task may be attached to many
// transfers at once; each ends with onSuccess or onError carrying its own TASKID, and
// while that signal is delivered response() and getData() give that transfer's data
// (afterwards: the last finished transfer's). setOption, run and cancel act on the
// transfer attached last.

#include "kdownloadtypes.h"

#include <QList>
#include <QObject>
#include <QPointer>

class KDownloadMgr;

class KDownloadTask : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KDownloadTask)

public:
    explicit KDownloadTask(QObject* parent = nullptr);
    // Transfers still running are stopped without a signal.
    ~KDownloadTask() override;

    // mgr null: the default manager. False for an unknown or finished id.
    bool attach(TASKID id, KDownloadMgr* mgr);
    TASKID attachedId() const { return m_current; }

    // DO_TimeoutMs / DO_TimeoutSec; value points to a 32-bit integer above 0.
    bool setOption(DownloadOption option, void* value);
    bool setOption(DownloadOption option, qint32 value);

    // Starts the attached transfer and returns at once.
    bool run();
    // Stops the attached transfer (or the given one) silently.
    void cancel();
    void cancel(TASKID id);

    QByteArray getData() const { return m_response.body; }
    KDownloadResponse response() const { return m_response; }

signals:
    void onSuccess(TASKID id, const QString& savePath);
    void onError(TASKID id, KDownloadErrorInfo info);

private:
    friend class KDownloadMgr;
    void deliverSuccess(TASKID id, const KDownloadResponse& response, const QString& savePath);
    void deliverError(TASKID id, const KDownloadResponse& response, const KDownloadErrorInfo& info);
    void forgetManager(KDownloadMgr* mgr);

    TASKID m_current = KDOWNLOAD_INVALID_TASKID;
    QPointer<KDownloadMgr> m_currentMgr;
    QList<QPointer<KDownloadMgr>> m_managers;
    KDownloadResponse m_response;
};
