/*
 * Turns a request description into a running transfer and later matches the transfer's report back
 * to it. request() gets the procedure for the type, lets it fill the parameters, starts the
 * transfer and files a record in m_pending under the transfer's TASKID. The slots take that record
 * out again, complete it with the reply or the error and emit it, so the caller recognises its
 * request by the id that request() returned. The maps have no lock, so calls belong on the
 * manager's own thread.
 */
#include "opensdk/network/revavavanetworkmanager.h"

#include "kdownloadmgr.h"
#include "kdownloadparams.h"
#include "kdownloadtask.h"
#include "opensdk/network/knetworkprocregistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <limits>

REvavAvaNetworkManager::REvavAvaNetworkManager(QObject* parent) : QObject(parent)
{
    // Connections made by signature text look argument types up by name when they are queued, so
    // each type is registered under the spelling the signals use.
    qRegisterMetaType<opensdk::RequestTask>("opensdk::RequestTask");
    qRegisterMetaType<KDownloadErrorInfo>("KDownloadErrorInfo");
    qRegisterMetaType<TASKID>("TASKID");
}

REvavAvaNetworkManager::~REvavAvaNetworkManager()
{
    // Children go with us; stop the transfers first so that none reports to a half
    // destroyed manager.
    m_pending.clear();
    delete m_downloadTask;
    m_downloadTask = nullptr;
}

QString REvavAvaNetworkManager::procedureName(int type)
{
    using namespace opensdk;
    // Type -1, the default of RequestParam, has no case: it yields an empty name, then a null
    // procedure, and request() refuses it.
    switch (type) {
    case OpenPlatRequest0:
    case OpenPlatRequest1:
    case OpenPlatRequest7:
    case AppInfoRequest:
    case AppSessionRequest:
    case OpenPlatRequest13:
        return QStringLiteral("OpenPlatNetworkProc");
    case EmpowerQuery:
    case EmpowerGrant:
    case EmpowerRevoke:
    case OpenPlatSignedWrite8:
        return QStringLiteral("OpenPlatAuthorize");
    case LoginCodeRequest:
        return QStringLiteral("GetLoginCode");
    case PackageDownload:
    case CdnResource12:
        return QStringLiteral("GetCdnResource");
    case CommonRequest:
        return QStringLiteral("CommonNetworkProc");
    default:
        return QString();
    }
}

INetworkProc* REvavAvaNetworkManager::procedure(int type)
{
    // Cached by type, not by name: EmpowerQuery and EmpowerGrant each get their own object from
    // the same factory. A failed lookup is not cached, so a factory registered later is still
    // found.
    if (INetworkProc* proc = m_procedures.value(type, nullptr))
        return proc;
    const QString name = procedureName(type);
    if (name.isEmpty())
        return nullptr;
    INetworkProcFactory* factory = opensdk::networkProcFactory(name);
    if (!factory)
        return nullptr;
    INetworkProc* proc = factory->create(this);
    if (proc)
        m_procedures.insert(type, proc);
    return proc;
}

KDownloadTask* REvavAvaNetworkManager::downloadTask()
{
    if (!m_downloadTask) {
        m_downloadTask = new KDownloadTask(this);
        connect(m_downloadTask, SIGNAL(onSuccess(TASKID, const QString&)), this,
                SLOT(onRequestUrlSuccess(TASKID, const QString&)), Qt::UniqueConnection);
        connect(m_downloadTask, SIGNAL(onError(TASKID, KDownloadErrorInfo)), this,
                SLOT(onRequestUrlError(TASKID, KDownloadErrorInfo)), Qt::UniqueConnection);
    }
    return m_downloadTask;
}

QString REvavAvaNetworkManager::request(const opensdk::RequestParam& param)
{
    INetworkProc* proc = procedure(param.type);
    if (!proc)
        return QString();
    KDownloadTask* task = downloadTask();
    KDownloadMgr* mgr = KDownloadMgr::defaultInstance();
    if (!task || !mgr)
        return QString();

    const QString id = QUuid::createUuid().toString();
    KDownloadParams download;
    download.setPriority(2);
    download.setEnableSSL(true);
    // The caller's headers go in first, so buildRequest works on parameters that already hold
    // them.
    for (auto it = param.headers.begin(); it != param.headers.end(); ++it)
        download.setHeader(it.key(), it.value());
    if (!proc->buildRequest(&download, param))
        return QString();

    const TASKID taskId = mgr->createTask(download);
    // A refused transfer would never report: refuse the request like any other.
    if (taskId == KDOWNLOAD_INVALID_TASKID || !task->attach(taskId, nullptr))
        return QString();

    bool ok = false;
    const qint64 timeout = param.options.value(QStringLiteral("requestTimeout")).toLongLong(&ok);
    // The option is narrowed to 32 bits, so values outside that range are skipped: 30000 is
    // applied, while 0, -1, 3000000000 or a missing entry leave the task's timeout untouched.
    if (ok && timeout >= 1 && timeout <= std::numeric_limits<qint32>::max()) {
        qint32 ms = qint32(timeout);
        task->setOption(DO_TimeoutMs, &ms);
    }
    task->run();

    opensdk::RequestTask pending;
    pending.type = param.type;
    pending.id = id;
    pending.options = param.options;
    m_pending.insert(taskId, pending);
    return id;
}

void REvavAvaNetworkManager::onRequestUrlSuccess(TASKID id, QString savePath)
{
    Q_UNUSED(savePath)
    opensdk::RequestTask task = m_pending.take(id);
    // take() returns a default record with an empty id for a transfer that is unknown or already
    // reported, which keeps it to one signal per request. The record is gone before the signal, so
    // pendingCount() no longer includes it in a directly connected listener.
    if (task.id.isEmpty())
        return;
    INetworkProc* proc = procedure(task.type);
    if (!proc)
        return;
    task.downloadTask = m_downloadTask;
    // The signal follows whatever this returns; listeners judge the outcome by task.error.
    proc->handleResponse(&task);
    emit requestFinished(task);
}

void REvavAvaNetworkManager::onMultiRequestSuccess(TASKID id, QString savePath, QByteArray body)
{
    Q_UNUSED(savePath)
    opensdk::RequestTask task = m_pending.take(id);
    if (task.id.isEmpty() || !procedure(task.type))
        return;
    task.downloadTask = m_downloadTask;
    // Text that is not a JSON object gives an empty map: {"a":1} yields one entry, [1,2] none.
    task.response = QJsonDocument::fromJson(body).toVariant().toMap();
    emit requestFinished(task);
}

void REvavAvaNetworkManager::onRequestUrlError(TASKID id, KDownloadErrorInfo info)
{
    opensdk::RequestTask task = m_pending.take(id);
    if (task.id.isEmpty())
        return;
    // The procedure is not consulted for a failed transfer, so response stays empty.
    task.error = info;
    task.downloadTask = m_downloadTask;
    emit requestFinished(task);
}
