#include "kdownloadmgr.h"

#include "kattemptverdict.h"
#include "kdownloadtask.h"
#include "khostconfig.h"
#include "khttpheadervalue.h"
#include "knetworkworker.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>

Q_LOGGING_CATEGORY(lcDownload, "kdownload", QtWarningMsg)

namespace
{

// Retries come on top of the first attempt, so a transfer is sent at most three times.
const int kMaxRetries = 2;
const int kRetryDelayMs = 200;

// OpGet and OpQuery both end up in the default branch. For those two, send() uses the result in
// its log line but leaves the job's verb unset.
QByteArray verbOf(int operation)
{
    switch (operation) {
    case KDownloadParams::OpPost:
        return "POST";
    case KDownloadParams::OpPut:
        return "PUT";
    case KDownloadParams::OpDelete:
        return "DELETE";
    default:
        return "GET";
    }
}

// Scheme, host and path only: queries may carry caller data we do not write to logs.
QString logUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// Every header and the cookie stay one header line each: a CR or LF in a value made
// from outside input would add headers, or a whole request, of its sender's choosing.
bool headersStayWhole(const KDownloadParams& params)
{
    for (const auto& header : params.headers())
        if (!khttp::isHeaderName(header.first) || !khttp::isSafeHeaderValue(header.second))
            return false;
    return khttp::isSafeHeaderValue(params.cookie());
}

} // namespace

// The record of one transfer, alive from createTask() to dispose(). The worker pointer is null
// before the start, during a retry pause and after an abort, and onEnded() takes that to mean that
// no outcome is awaited.
struct KDownloadMgr::Transfer {
    TASKID id = 0;
    KDownloadParams params;
    QUrl url;
    QPointer<KDownloadTask> task;
    Worker* worker = nullptr; // the worker running the current attempt
    int deadline = 0;         // timer id on the manager, 0 when none
    QTimer* retryTimer = nullptr;
    qint64 timeoutMs = 0;
    int attempt = 0;
    bool started = false;
    KDownloadResponse response;
};

// The outcome type must be registered before pickWorker() makes its queued connection, as Qt has
// to copy the argument from one thread to the other.
KDownloadMgr::KDownloadMgr(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<TASKID>("TASKID");
    qRegisterMetaType<KDownloadErrorInfo>("KDownloadErrorInfo");
    qRegisterMetaType<KNetworkOutcome>("KNetworkOutcome");
    reloadConfiguration();
}

KDownloadMgr::~KDownloadMgr()
{
    // The map is emptied before any task is told, so a call back into the manager finds no
    // transfer that is about to be freed. The transfers go before the workers because dispose()
    // may still queue an abort to one.
    const auto transfers = m_transfers;
    m_transfers.clear();
    for (Transfer* t : transfers) {
        if (t->task)
            t->task->forgetManager(this);
        dispose(t);
    }
    const auto workers = m_workers + m_retired;
    m_workers.clear();
    m_retired.clear();
    for (Worker* w : workers)
        shutDown(w);
}

// Ends a worker's thread and frees its record. The caller must have taken w out of its list
// already.
void KDownloadMgr::shutDown(Worker* w)
{
    w->worker->disconnect(this);
    // Queued behind its last jobs: the worker (and its replies) go in their thread.
    KNetworkWorker* worker = w->worker;
    // The lambda holds the worker pointer and not w, because w is deleted below, possibly before a
    // busy thread gets to run this.
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::QueuedConnection);
    w->thread->quit();
    // Reached from the destructor, since onEnded() calls here with a count of zero. The thread is
    // a child of the manager, so it has to lose its parent or it would be destroyed while running.
    if (w->retired && w->inHand > 0) {
        // Still busy: the thread goes when it is done, not waited for here.
        w->thread->setParent(nullptr);
        connect(w->thread, &QThread::finished, w->thread, &QObject::deleteLater);
    } else if (!w->thread->wait(3000)) {
        // Still inside Qt's handling of a hostile reply: leave it to the process' end
        // rather than wait for minutes (a QThread destroyed while running aborts).
        qCWarning(lcDownload, "a network thread is still busy; left running");
        w->thread->setParent(nullptr);
    } else {
        delete w->thread;
    }
    delete w;
}

// Moving the worker out of m_workers hides it from pickWorker() and frees its place under
// kMaxWorkers. Other transfers on it are left alone and can still deliver their results; onEnded()
// shuts it down when its count reaches zero.
void KDownloadMgr::retire(Worker* w)
{
    if (w->retired)
        return;
    w->retired = true;
    m_workers.removeOne(w);
    m_retired.append(w);
}

KDownloadMgr* KDownloadMgr::defaultInstance()
{
    // The QPointer turns null when the application object deletes the manager, so no dangling
    // pointer is handed out afterwards.
    static QPointer<KDownloadMgr> instance;
    if (!instance && QCoreApplication::instance())
        instance = new KDownloadMgr(QCoreApplication::instance());
    return instance;
}

void KDownloadMgr::reloadConfiguration()
{
    // Cached connections keep the TLS settings they were opened with.
    for (const Worker* w : qAsConst(m_workers)) {
        // Retired workers are left out, as they get no further jobs. The clearing is queued and so
        // runs in the thread that owns the connections.
        KNetworkWorker* worker = w->worker;
        QMetaObject::invokeMethod(
            worker, [worker] { worker->clearConnectionCache(); }, Qt::QueuedConnection);
    }
    // Starts from Qt's default each time, so certificates of an earlier ca_file do not pile up.
    // send() copies m_ssl into the request, which means that a retry after a reload uses the new
    // settings.
    m_ssl = QSslConfiguration::defaultConfiguration();
    m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const auto settings = KHostConfig::open(QStringLiteral("sheetapp.ini"));
    const QString caFile = settings->value(QStringLiteral("network/ca_file")).toString();
    if (!caFile.isEmpty()) {
        const auto certs = KHostConfig::certificatesFromFile(caFile);
        if (certs.isEmpty())
            qCWarning(lcDownload, "no certificate could be read from network/ca_file %s",
                      qPrintable(caFile));
        else
            m_ssl.setCaCertificates(m_ssl.caCertificates() + certs);
    }
}

TASKID KDownloadMgr::createTask(const KDownloadParams& params)
{
    const QUrl url(params.url()); // tolerant: sloppy but clear URLs are mended
    const QString scheme = url.scheme().toLower();
    if (params.url().isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        !KDownloadParams::isKnownOperation(params.operation())) {
        qCDebug(lcDownload, "refused a transfer to %s", qPrintable(logUrl(url)));
        return KDOWNLOAD_INVALID_TASKID;
    }
    if (!headersStayWhole(params)) {
        // Named, never shown: the value may be a session or a key.
        qCWarning(lcDownload,
                  "refused a transfer to %s: a header or the cookie holds a line break, a NUL "
                  "or a name that is no header name",
                  qPrintable(logUrl(url)));
        return KDOWNLOAD_INVALID_TASKID;
    }
    auto* t = new Transfer;
    t->id = m_nextId++;
    t->params = params;
    t->url = url;
    t->timeoutMs = m_defaultTimeoutMs;
    m_transfers.insert(t->id, t);
    return t->id;
}

bool KDownloadMgr::attach(TASKID id, KDownloadTask* task)
{
    Transfer* t = m_transfers.value(id);
    if (!t)
        return false;
    t->task = task;
    return true;
}

bool KDownloadMgr::setTimeout(TASKID id, qint64 ms)
{
    Transfer* t = m_transfers.value(id);
    if (!t || ms <= 0)
        return false;
    t->timeoutMs = ms;
    // A running transfer gets the full new period from now, not the rest of the old one: 5000 ms
    // set 10 s after the start makes it time out at 15 s. Before the start there is no timer and
    // the value is just stored.
    if (t->deadline)
        armDeadline(t);
    return true;
}

// Works once per transfer; a second call or an unknown id gives false. The deadline is armed here
// and not in send(), so one period covers all attempts and the pauses between them.
bool KDownloadMgr::start(TASKID id)
{
    Transfer* t = m_transfers.value(id);
    if (!t || t->started)
        return false;
    t->started = true;

    armDeadline(t);
    send(t); // reports on a later turn, whatever happens: run() returns first
    return true;
}

// A limit set in the parameters wins, and 0 there means none was set. Otherwise the manager's
// limit for memory or for files applies, depending on the save path.
qint64 KDownloadMgr::bodyLimit(const Transfer* t) const
{
    if (t->params.maxBodySize() > 0)
        return t->params.maxBodySize();
    return t->params.savePath().isEmpty() ? m_maxMemoryBody : m_maxFileBody;
}

// An idle worker is reused before a thread is added. With three workers holding 2, 1 and 1
// attempts, the strict comparison picks the second. The caller must raise inHand itself.
KDownloadMgr::Worker* KDownloadMgr::pickWorker()
{
    Worker* best = nullptr;
    for (Worker* w : qAsConst(m_workers)) {
        if (!best || w->inHand < best->inHand)
            best = w;
    }
    if (best && (best->inHand == 0 || m_workers.size() >= kMaxWorkers))
        return best;
    auto* w = new Worker;
    w->thread = new QThread(this);
    w->thread->setObjectName(QStringLiteral("kdownload network"));
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    w->worker = new KNetworkWorker;
    w->worker->moveToThread(w->thread);
    connect(w->worker, &KNetworkWorker::ended, this, &KDownloadMgr::onEnded, Qt::QueuedConnection);
    w->thread->start();
    m_workers.append(w);
    return w;
}

void KDownloadMgr::abortOnWorker(Transfer* t)
{
    if (!t->worker)
        return;
    // Its count drops when the worker says the attempt ended, not now: a worker stuck
    // in a reply keeps counting as busy.
    KNetworkWorker* worker = t->worker->worker;
    // The id is copied because dispose() may free the transfer before the worker runs the abort.
    const TASKID id = t->id;
    QMetaObject::invokeMethod(
        worker, [worker, id] { worker->abort(id); }, Qt::QueuedConnection);
    t->worker = nullptr;
}

// Builds and queues one attempt, the first as well as the retries. The raised attempt number lets
// onEnded() tell a late outcome of an earlier attempt from the current one, and the fresh response
// drops what that attempt left.
void KDownloadMgr::send(Transfer* t)
{
    ++t->attempt;
    t->response = KDownloadResponse();

    QNetworkRequest request(t->url);
    // Keeps Qt's cookie jar out of both directions; cookies go out only as the caller gave them.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // 1 and below is low, 2 is normal, 3 and above is high.
    const int priority = t->params.priority();
    request.setPriority(priority <= 1   ? QNetworkRequest::LowPriority
                        : priority >= 3 ? QNetworkRequest::HighPriority
                                        : QNetworkRequest::NormalPriority);
    if (t->url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(m_ssl);
    // If the caller names its own encodings, ours are not added and job.decode is false, so the
    // caller's choice governs the body too.
    bool callerEncoding = false;
    for (const auto& header : t->params.headers()) {
        // A null value would remove the header; an empty one (Content-Md5) must go out.
        QByteArray value = header.second.toUtf8();
        if (value.isNull())
            value = QByteArray("");
        request.setRawHeader(header.first.toUtf8(), value);
        if (header.first.compare(QLatin1String("Accept-Encoding"), Qt::CaseInsensitive) == 0)
            callerEncoding = true;
    }
    // Set after the header list, so this value replaces a Cookie header given there.
    if (!t->params.cookie().isEmpty())
        request.setRawHeader("Cookie", t->params.cookie().toUtf8());
    // Qt would inflate a compressed answer itself, whole, before we could count it: we
    // ask for the encodings ourselves and inflate in bounded pieces.
    if (!callerEncoding)
        request.setRawHeader("Accept-Encoding", "gzip, deflate");

    KNetworkJob job;
    job.id = t->id;
    job.attempt = t->attempt;
    job.request = request;
    const int op = t->params.operation();
    // For OpGet and OpQuery the verb and body stay empty, and upload data set by the caller is not
    // sent.
    if (op != KDownloadParams::OpGet && op != KDownloadParams::OpQuery) {
        job.verb = verbOf(op); // custom verbs: Qt adds no Content-Type of its own to these
        job.body = t->params.uploadData();
    }
    job.savePath = t->params.savePath();
    job.maxBody = bodyLimit(t);
    job.decode = !callerEncoding;

    t->worker = pickWorker();
    // Counted before the job is queued, so another send() in the same turn already sees the load.
    // onEnded() takes it back when the attempt ends.
    ++t->worker->inHand;
    KNetworkWorker* worker = t->worker->worker;
    QMetaObject::invokeMethod(
        worker, [worker, job] { worker->start(job); }, Qt::QueuedConnection);
    qCDebug(lcDownload, "transfer %llu: %s %s (attempt %d)", t->id, verbOf(op).constData(),
            qPrintable(logUrl(t->url)), t->attempt);
}

void KDownloadMgr::onTimeout(Transfer* t)
{
    if (!m_transfers.contains(t->id))
        return;
    // Reported now, whether or not the worker is free to hear the abort.
    if (t->worker)
        retire(t->worker);
    // Must follow retire(), which needs the worker pointer that this call clears. The later
    // dispose() in fail() then has nothing left to abort.
    abortOnWorker(t);
    KDownloadErrorInfo e;
    e.errorCode = KDownloadErrorInfo::Timeout;
    e.errorMsg = QStringLiteral("The request to %1 timed out").arg(t->url.host());
    fail(t, e);
}

void KDownloadMgr::onEnded(const KNetworkOutcome& outcome)
{
    for (Worker* w : qAsConst(m_workers)) {
        if (w->worker == sender())
            --w->inHand;
    }
    for (Worker* w : qAsConst(m_retired)) {
        if (w->worker == sender() && --w->inHand == 0) {
            m_retired.removeOne(w);
            shutDown(w);
            break;
        }
    }
    Transfer* t = m_transfers.value(outcome.id);
    // Cancelled, timed out or replaced by a retry meanwhile: nobody waits for it.
    if (!t || !t->worker || t->attempt != outcome.attempt)
        return;
    t->worker = nullptr;
    t->response.statusCode = outcome.statusCode;
    t->response.rawHeaders = outcome.rawHeaders;
    t->response.body = outcome.body;
    const KAttemptVerdict verdict =
        attemptVerdict(outcome, t->url.host(), bodyLimit(t), t->params.savePath());
    const KDownloadErrorInfo& e = verdict.error;
    if (verdict.dropBody)
        t->response.body.clear();

    qCDebug(lcDownload, "transfer %llu: HTTP %d, error %d", t->id, t->response.statusCode,
            e.errorCode);
    if (e.errorCode == KDownloadErrorInfo::NoError) {
        succeed(t);
        return;
    }
    if (verdict.retryable && t->params.enableRetry() &&
        t->attempt <= kMaxRetries) { // the worker starts a file target afresh
        if (!t->retryTimer) {
            t->retryTimer = new QTimer(this);
            t->retryTimer->setSingleShot(true);
            connect(t->retryTimer, &QTimer::timeout, this, [this, t] {
                if (m_transfers.contains(t->id))
                    send(t);
            });
        }
        t->retryTimer->start(kRetryDelayMs * t->attempt);
        return;
    }
    fail(t, e);
}

// One timer id per transfer on the manager itself: cheaper than a QTimer object each.
void KDownloadMgr::armDeadline(Transfer* t)
{
    if (t->deadline) {
        killTimer(t->deadline);
        m_deadlines.remove(t->deadline);
    }
    // startTimer() takes an int, so longer time-outs are cut to 2147483647 ms, nearly 25 days.
    t->deadline = startTimer(int(qMin<qint64>(t->timeoutMs, std::numeric_limits<int>::max())),
                             Qt::PreciseTimer);
    m_deadlines.insert(t->deadline, t->id);
}

// Qt's timers repeat until killed, so this one is stopped first. An id missing from m_deadlines
// yields transfer id 0, which matches nothing because ids start at 1.
void KDownloadMgr::timerEvent(QTimerEvent* event)
{
    const int timerId = event->timerId();
    killTimer(timerId);
    const TASKID id = m_deadlines.take(timerId);
    if (Transfer* t = m_transfers.value(id)) {
        // Cleared so that dispose() does not kill this id again; Qt may have given it to another
        // timer by then.
        t->deadline = 0;
        onTimeout(t);
    }
}

// Removes the record without freeing it, so the caller has to dispose of it. Null for an unknown
// id.
KDownloadMgr::Transfer* KDownloadMgr::take(TASKID id)
{
    return m_transfers.take(id);
}

// The transfer is removed and freed before the task hears of it, so code reacting to the result
// may start or cancel transfers freely. What the task needs is therefore copied first.
void KDownloadMgr::succeed(Transfer* t)
{
    take(t->id);
    // The worker committed a file target before it reported.
    const QString savePath = t->params.savePath();
    const QPointer<KDownloadTask> task = t->task;
    const KDownloadResponse response = t->response;
    const TASKID id = t->id;
    dispose(t);
    if (task)
        task->deliverSuccess(id, response, savePath);
}

// Same order as in succeed(). The response goes along with the error, so the body of an HTTP error
// answer still reaches the task.
void KDownloadMgr::fail(Transfer* t, const KDownloadErrorInfo& error)
{
    take(t->id);
    const QPointer<KDownloadTask> task = t->task;
    const KDownloadResponse response = t->response;
    const TASKID id = t->id;
    dispose(t);
    if (task)
        task->deliverError(id, response, error);
}

// Also works on a transfer not yet started. The task is sent no success or error for it.
bool KDownloadMgr::cancel(TASKID id)
{
    Transfer* t = take(id);
    if (!t)
        return false;
    qCDebug(lcDownload, "transfer %llu: cancelled", id);
    dispose(t);
    return true;
}

void KDownloadMgr::detachTask(KDownloadTask* task)
{
    const auto transfers = m_transfers;
    for (Transfer* t : transfers) {
        // Also drops started transfers whose task is gone, as nobody can hear their result. An
        // unstarted one without a task is kept, since a task may still be attached.
        if (t->task == task || (t->task.isNull() && t->started)) {
            m_transfers.remove(t->id);
            dispose(t);
        }
    }
}

// Expects t to be out of m_transfers already, and t is invalid afterwards. Stops the running
// attempt, the deadline and a pending retry, so nothing can refer to the freed record.
void KDownloadMgr::dispose(Transfer* t)
{
    abortOnWorker(t);
    if (t->deadline) {
        killTimer(t->deadline);
        m_deadlines.remove(t->deadline);
    }
    delete t->retryTimer;
    delete t;
}
