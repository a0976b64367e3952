#pragma once
// The host's download manager. createTask() only records a transfer; a KDownloadTask
// attached to it starts it and hears how it ended. Every started transfer ends with
// exactly one onSuccess or onError of its task, unless it is cancelled (or its task
// destroyed). The network work itself runs in worker threads (knetworkworker.h): the
// manager's own thread only keeps the books, the time-outs and the signals.

#include "kdownloadparams.h"
#include "kdownloadtypes.h"

#include <QHash>
#include <QObject>
#include <QSslConfiguration>

class KDownloadTask;
class KNetworkWorker;
class QThread;
struct KNetworkOutcome;

class KDownloadMgr : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KDownloadMgr)

public:
    explicit KDownloadMgr(QObject* parent = nullptr);
    ~KDownloadMgr() override;

    // The process-wide manager, a child of the application object; null without one.
    static KDownloadMgr* defaultInstance();

    // A new transfer id, or KDOWNLOAD_INVALID_TASKID when the parameters cannot be sent
    // (empty or malformed URL, a scheme other than http and https, unknown operation).
    TASKID createTask(const KDownloadParams& params);

    // Decoded bodies kept in memory may not grow past this (bytes); default 64 MiB.
    void setMaxMemoryBody(qint64 bytes) { m_maxMemoryBody = bytes; }
    qint64 maxMemoryBody() const { return m_maxMemoryBody; }
    // The same for bodies written to a save path; default 1 GiB.
    void setMaxFileBody(qint64 bytes) { m_maxFileBody = bytes; }
    qint64 maxFileBody() const { return m_maxFileBody; }
    // Time-out of transfers without option 4 or 6; default 60 000 ms.
    void setDefaultTimeout(int ms) { m_defaultTimeoutMs = ms; }
    int defaultTimeout() const { return m_defaultTimeoutMs; }
    // Reads sheetapp.ini again (network/ca_file: an extra trusted CA in PEM).
    void reloadConfiguration();

    // Transfers recorded and not yet finished or cancelled.
    int pendingCount() const { return m_transfers.size(); }

    struct Transfer;

private:
    friend class KDownloadTask;
    bool attach(TASKID id, KDownloadTask* task);
    bool setTimeout(TASKID id, qint64 ms);
    bool start(TASKID id);
    bool cancel(TASKID id);
    void detachTask(KDownloadTask* task);

    void timerEvent(QTimerEvent* event) override;
    void armDeadline(Transfer* t);
    void send(Transfer* t);
    void onEnded(const KNetworkOutcome& outcome);
    struct Worker;
    // The worker with the fewest attempts in hand (a thread busy with a hostile reply
    // gets no more work); a new one while there are fewer than kMaxWorkers.
    Worker* pickWorker();
    void abortOnWorker(Transfer* t);
    // A worker whose attempt timed out may be stuck in Qt's handling of a hostile reply
    // for minutes: it gets no more work and its thread ends once it is free again.
    void retire(Worker* w);
    void shutDown(Worker* w);
    qint64 bodyLimit(const Transfer* t) const;
    void onTimeout(Transfer* t);
    void fail(Transfer* t, const KDownloadErrorInfo& error);
    void succeed(Transfer* t);
    Transfer* take(TASKID id);
    void dispose(Transfer* t);

    struct Worker {
        QThread* thread = nullptr;
        KNetworkWorker* worker = nullptr;
        int inHand = 0; // attempts handed over and not yet ended
        bool retired = false;
    };
    static constexpr int kMaxWorkers = 3; // not counting retired ones
    QList<Worker*> m_workers;
    QList<Worker*> m_retired; // still finishing what they had
    QSslConfiguration m_ssl;
    QHash<TASKID, Transfer*> m_transfers;
    QHash<int, TASKID> m_deadlines; // timer id -> transfer
    TASKID m_nextId = 1;
    qint64 m_maxMemoryBody = 64 * 1024 * 1024;
    qint64 m_maxFileBody = qint64(1) << 30;
    int m_defaultTimeoutMs = 60000;
};
