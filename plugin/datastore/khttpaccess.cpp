/*
 * Watches one download under a single-shot timer and reports its end through done(), at most once.
 * Success, error, time-out and a failed start each drop the task, record the outcome and then call
 * emitDone().
 */
#include "datastore/khttpaccess.h"

#include "kdownloadmgr.h"
#include "kdownloadtask.h"

namespace tmplhost
{

KHttpAccess::KHttpAccess(TASKID id, IKJsCallback* callback, int timeoutMs, KDownloadMgr* mgr)
    : QObject(nullptr), m_timer(), m_id(id), m_mgr(mgr ? mgr : KDownloadMgr::defaultInstance()),
      m_callback(callback), m_timeout(timeoutMs)
{
    qRegisterMetaType<tmplhost::KHttpAccess*>();
    if (m_callback)
        m_callback->AddRef();
    connect(&m_timer, &QTimer::timeout, this, &KHttpAccess::onTimeout);
    m_timer.setInterval(m_timeout);
    m_timer.setSingleShot(true);
}

KHttpAccess::~KHttpAccess()
{
    // The task's transfer stops with it, silently.
    stopWatching();
    m_data.clear();
    if (m_callback) {
        m_callback->Release();
        m_callback = nullptr;
    }
}

void KHttpAccess::start()
{
    // A second start() does nothing, whether the watch is running or has already reported.
    if (m_task || m_doneEmitted)
        return;
    m_timer.start();
    m_task = new KDownloadTask(this);
    connect(m_task, &KDownloadTask::onSuccess, this, &KHttpAccess::onSuccess);
    connect(m_task, &KDownloadTask::onError, this, &KHttpAccess::onError);
    if (!m_mgr || !m_task->attach(m_id, m_mgr) || !m_task->run()) {
        // A failed start is reported from the event loop, so done() never fires inside start().
        // With this as context, the call is dropped if the object is deleted first.
        QTimer::singleShot(0, this, [this] {
            if (m_doneEmitted)
                return;
            stopWatching();
            m_error = true;
            emitDone();
        });
    }
}

void KHttpAccess::stopWatching()
{
    m_timer.stop();
    delete m_task;
    m_task = nullptr;
}

void KHttpAccess::emitDone()
{
    if (m_doneEmitted)
        return;
    // Set before the signal, so a handler that re-enters can't cause a second report.
    m_doneEmitted = true;
    emit done(this);
}

void KHttpAccess::onSuccess()
{
    if (!m_task)
        return;
    m_data = m_task->getData();
    // Deleted later: we are inside its signal.
    m_task->disconnect(this);
    m_task->deleteLater();
    // Cleared before stopWatching(), which would otherwise delete the task while its signal is
    // still running.
    m_task = nullptr;
    stopWatching();
    emitDone();
}

void KHttpAccess::onError(TASKID, KDownloadErrorInfo info)
{
    if (!m_task)
        return;
    m_task->disconnect(this);
    m_task->deleteLater();
    m_task = nullptr;
    stopWatching();
    // The downloader's own time-out counts as a time-out, not an error, just like our timer's.
    if (info.errorCode == KDownloadErrorInfo::Timeout)
        m_timedOut = true;
    else
        m_error = true;
    emitDone();
}

void KHttpAccess::onTimeout()
{
    stopWatching();
    m_timedOut = true;
    emitDone();
}

} // namespace tmplhost
