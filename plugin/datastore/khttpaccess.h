#pragma once
// Watches one data-store request, a transfer of the host's download manager (which does
// the network work off the GUI thread and bounds the body), until it finishes, fails or
// a time-out elapses, whichever comes first, and then reports once through done(). It
// carries the page callback that the answer must reach, and collects only the raw body.

#include "kdownloadtypes.h"
#include "kjsextension.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

class KDownloadMgr;
class KDownloadTask;

namespace tmplhost
{

class KHttpAccess : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 15000;

    // Watches transfer id of mgr (null: the default manager), created and not yet run.
    // Takes one reference on callback (may be null) for its whole life. Starts nothing:
    // connect to done() first, then call start().
    KHttpAccess(TASKID id, IKJsCallback* callback, int timeoutMs = kDefaultTimeoutMs,
                KDownloadMgr* mgr = nullptr);
    // Stops a transfer that is still running; no outcome is reported for it.
    ~KHttpAccess() override;

    // Runs the transfer and the timer; one that cannot run is an error, reported later.
    void start();

    // No new reference is taken: a caller that keeps it takes its own.
    IKJsCallback* callback() const { return m_callback; }
    bool isTimeout() const { return m_timedOut; }
    bool isError() const { return m_error; }
    // The whole body; empty unless the reply finished normally.
    const QByteArray& data() const { return m_data; }
    int timeout() const { return m_timeout; }

signals:
    void done(tmplhost::KHttpAccess* self);

protected slots:
    void onSuccess();
    void onError(TASKID id, KDownloadErrorInfo info);
    void onTimeout();

private:
    Q_DISABLE_COPY(KHttpAccess)

    void stopWatching();
    void emitDone();

    QTimer m_timer;
    TASKID m_id = KDOWNLOAD_INVALID_TASKID;
    QPointer<KDownloadMgr> m_mgr;
    KDownloadTask* m_task = nullptr;
    IKJsCallback* m_callback = nullptr;
    QByteArray m_data;
    qint32 m_timeout = kDefaultTimeoutMs;
    bool m_timedOut = false;
    bool m_error = false;
    bool m_doneEmitted = false;
};

} // namespace tmplhost

Q_DECLARE_METATYPE(tmplhost::KHttpAccess*)
