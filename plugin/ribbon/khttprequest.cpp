/*
 * Runs a download held in memory and turns its outcome into finished(). request() stores the
 * address, operation and headers, and startTask() builds the download from these fields, which is
 * how retry() repeats the last request. Results come back through onSuccess() and onFailed(),
 * which drop any that do not come from the current m_task. A completed task stays in m_task until
 * the next start, cancel() or destruction.
 */
#include "ribbon/khttprequest.h"

#include "kdownloadmgr.h"
#include "kdownloadparams.h"
#include "kdownloadtask.h"

namespace tmplhost
{

KHttpRequest::KHttpRequest(QObject* parent) : QObject(parent) {}

KHttpRequest::~KHttpRequest()
{
    cancel();
}

void KHttpRequest::get(const QString& url, const QMap<QString, QString>& headers)
{
    request(url, KDownloadParams::OpQuery, headers);
}

void KHttpRequest::request(const QString& url, int operation, const QMap<QString, QString>& headers)
{
    m_url = url;
    m_operation = operation;
    m_headers = headers;
    startTask();
}

void KHttpRequest::retry()
{
    startTask();
}

void KHttpRequest::cancel()
{
    if (!m_task)
        return;
    // m_task is cleared first, so a signal raised while the old task is being cancelled finds no
    // current task. deleteLater() allows this to run inside one of the task's own signals.
    KDownloadTask* task = m_task;
    m_task = nullptr;
    task->disconnect(this);
    task->cancel();
    task->deleteLater();
}

void KHttpRequest::startTask()
{
    cancel();
    m_finished = false;

    KDownloadParams params;
    params.setSavePath(QString()); // kept in memory
    params.setUrl(m_url);
    params.setEnableRetry(true);
    params.setPriority(3);
    params.setOperation(m_operation);
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        params.setHeader(it.key(), it.value());

    KDownloadMgr* mgr = KDownloadMgr::defaultInstance();
    const TASKID id = mgr ? mgr->createTask(params) : KDOWNLOAD_INVALID_TASKID;
    // Here finished(false) is emitted before request() returns, so a receiver has to be connected
    // beforehand.
    if (id == KDOWNLOAD_INVALID_TASKID) {
        m_finished = true;
        emit finished(false, QByteArray());
        return;
    }

    m_task = new KDownloadTask(nullptr);
    connect(m_task, &KDownloadTask::onSuccess, this, &KHttpRequest::onSuccess);
    connect(m_task, &KDownloadTask::onError, this, &KHttpRequest::onFailed);
    bool started = m_task->attach(id, nullptr);
    if (started) {
        // The time-out belongs to the attached transfer, so it is set after attach.
        qint32 timeoutSeconds = 15;
        m_task->setOption(DO_TimeoutSec, &timeoutSeconds);
        started = m_task->run();
    }
    if (!started) {
        cancel();
        m_finished = true;
        emit finished(false, QByteArray());
    }
}

void KHttpRequest::onSuccess(TASKID taskId, const QString& savePath)
{
    Q_UNUSED(taskId)
    Q_UNUSED(savePath)
    if (!m_task || sender() != m_task)
        return;
    // Set before the emit, so isRunning() is already false inside the receiver.
    m_finished = true;
    emit finished(true, m_task->getData());
}

void KHttpRequest::onFailed(TASKID taskId, KDownloadErrorInfo errorinfo)
{
    Q_UNUSED(taskId)
    Q_UNUSED(errorinfo)
    if (!m_task || sender() != m_task)
        return;
    m_finished = true;
    emit finished(false, QByteArray());
}

} // namespace tmplhost
