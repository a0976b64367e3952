/*
 * Ties one listener to transfers that may belong to several managers. A successful attach records
 * the manager and makes the id current; options, start and the plain cancel then go to that pair.
 * Results return through the deliver functions, which store the response before emitting, so a
 * connected slot can already read it.
 */
#include "kdownloadtask.h"

#include "kdownloadmgr.h"

KDownloadTask::KDownloadTask(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<TASKID>("TASKID");
    qRegisterMetaType<KDownloadErrorInfo>("KDownloadErrorInfo");
}

KDownloadTask::~KDownloadTask()
{
    for (const auto& mgr : qAsConst(m_managers)) {
        if (mgr)
            mgr->detachTask(this);
    }
}

bool KDownloadTask::attach(TASKID id, KDownloadMgr* mgr)
{
    if (!mgr)
        mgr = KDownloadMgr::defaultInstance();
    if (!mgr || !mgr->attach(id, this))
        return false;
    // One entry per manager, however many of its transfers are attached, so the destructor
    // detaches once from each.
    if (!m_managers.contains(mgr))
        m_managers.append(mgr);
    m_current = id;
    m_currentMgr = mgr;
    return true;
}

bool KDownloadTask::setOption(DownloadOption option, void* value)
{
    if (!value)
        return false;
    return setOption(option, *static_cast<const qint32*>(value));
}

bool KDownloadTask::setOption(DownloadOption option, qint32 value)
{
    // Also refuses before the first successful attach and once the current manager is destroyed,
    // since QPointer then reads as null.
    if (!m_currentMgr || value <= 0)
        return false;
    switch (option) {
    case DO_TimeoutMs:
        return m_currentMgr->setTimeout(m_current, value);
    case DO_TimeoutSec:
        // Widened before multiplying: 3,000,000 seconds make 3,000,000,000 ms, too much for 32
        // bits.
        return m_currentMgr->setTimeout(m_current, qint64(value) * 1000);
    }
    return false;
}

bool KDownloadTask::run()
{
    return m_currentMgr && m_currentMgr->start(m_current);
}

void KDownloadTask::cancel()
{
    cancel(m_current);
}

void KDownloadTask::cancel(TASKID id)
{
    // The id does not tell which manager owns it, so each is asked until one accepts.
    for (const auto& mgr : qAsConst(m_managers)) {
        if (mgr && mgr->cancel(id))
            return;
    }
}

void KDownloadTask::deliverSuccess(TASKID id, const KDownloadResponse& response,
                                   const QString& savePath)
{
    m_response = response;
    emit onSuccess(id, savePath);
}

void KDownloadTask::deliverError(TASKID id, const KDownloadResponse& response,
                                 const KDownloadErrorInfo& info)
{
    m_response = response;
    emit onError(id, info);
}

void KDownloadTask::forgetManager(KDownloadMgr* mgr)
{
    m_managers.removeAll(mgr);
}
