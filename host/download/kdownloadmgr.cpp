#include "kdownloadmgr.h"

#include "kdownloadtask.h"
#include "khostconfig.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>

Q_LOGGING_CATEGORY(lcDownload, "kdownload", QtWarningMsg)

namespace
{

// Requests carry exactly the Cookie header their caller set; this jar neither
// remembers nor adds anything.
class KNoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

const int kMaxRetries = 2;
const int kRetryDelayMs = 200;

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

bool isRetryable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

// Qt can end a reply whose connection closed before the promised Content-Length without
// an error; such an answer is cut short, not whole. (A compressed answer's length is
// that of the encoded bytes, so it cannot be compared.)
bool cutShort(const QNetworkReply* reply, qint64 received)
{
    bool ok = false;
    const qint64 promised = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && received < promised && !reply->hasRawHeader("Content-Encoding");
}

} // namespace

struct KDownloadMgr::Transfer {
    TASKID id = 0;
    KDownloadParams params;
    QUrl url;
    QPointer<KDownloadTask> task;
    QNetworkReply* reply = nullptr;
    int deadline = 0; // timer id on the manager, 0 when none
    QTimer* retryTimer = nullptr;
    QSaveFile* file = nullptr;
    qint64 timeoutMs = 0;
    int attempt = 0;
    bool started = false;
    // Set before aborting the reply, so its finished() is read as ours.
    int abortReason = KDownloadErrorInfo::NoError;
    QString sslError; // why the peer was not trusted
    qint64 received = 0; // body bytes of this attempt
    KDownloadResponse response;
};

KDownloadMgr::KDownloadMgr(QObject* parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this))
{
    qRegisterMetaType<TASKID>("TASKID");
    qRegisterMetaType<KDownloadErrorInfo>("KDownloadErrorInfo");
    m_nam->setCookieJar(new KNoCookieJar(m_nam));
    m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    reloadConfiguration();
}

KDownloadMgr::~KDownloadMgr()
{
    const auto transfers = m_transfers;
    m_transfers.clear();
    for (Transfer* t : transfers) {
        if (t->task)
            t->task->forgetManager(this);
        dispose(t);
    }
}

KDownloadMgr* KDownloadMgr::defaultInstance()
{
    static QPointer<KDownloadMgr> instance;
    if (!instance && QCoreApplication::instance())
        instance = new KDownloadMgr(QCoreApplication::instance());
    return instance;
}

void KDownloadMgr::reloadConfiguration()
{
    // Cached connections keep the TLS settings they were opened with.
    m_nam->clearConnectionCache();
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
    if (t->deadline)
        armDeadline(t);
    return true;
}

bool KDownloadMgr::start(TASKID id)
{
    Transfer* t = m_transfers.value(id);
    if (!t || t->started)
        return false;
    t->started = true;

    armDeadline(t);

    if (!t->params.savePath().isEmpty()) {
        t->file = new QSaveFile(t->params.savePath());
        if (!t->file->open(QIODevice::WriteOnly)) {
            // Reported on a later turn: run() returns before any signal.
            QTimer::singleShot(0, this, [this, id] {
                if (Transfer* t = m_transfers.value(id)) {
                    KDownloadErrorInfo e;
                    e.errorCode = KDownloadErrorInfo::FileError;
                    e.errorMsg =
                        QStringLiteral("Cannot write the file %1").arg(t->params.savePath());
                    e.detail = t->file->errorString();
                    fail(t, e);
                }
            });
            return true;
        }
    }
    send(t);
    return true;
}

void KDownloadMgr::send(Transfer* t)
{
    ++t->attempt;
    t->response = KDownloadResponse();
    t->received = 0;

    QNetworkRequest request(t->url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    const int priority = t->params.priority();
    request.setPriority(priority <= 1   ? QNetworkRequest::LowPriority
                        : priority >= 3 ? QNetworkRequest::HighPriority
                                        : QNetworkRequest::NormalPriority);
    if (t->url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(m_ssl);
    for (const auto& header : t->params.headers()) {
        // A null value would remove the header; an empty one (Content-Md5) must go out.
        QByteArray value = header.second.toUtf8();
        if (value.isNull())
            value = QByteArray("");
        request.setRawHeader(header.first.toUtf8(), value);
    }
    if (!t->params.cookie().isEmpty())
        request.setRawHeader("Cookie", t->params.cookie().toUtf8());

    const int op = t->params.operation();
    if (op == KDownloadParams::OpGet || op == KDownloadParams::OpQuery)
        t->reply = m_nam->get(request);
    else // custom verbs: Qt adds no Content-Type of its own to these
        t->reply = m_nam->sendCustomRequest(request, verbOf(op), t->params.uploadData());

    qCDebug(lcDownload, "transfer %llu: %s %s (attempt %d)", t->id, verbOf(op).constData(),
            qPrintable(logUrl(t->url)), t->attempt);
    QNetworkReply* reply = t->reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, t] { onReadyRead(t); });
    connect(reply, &QNetworkReply::finished, this, [this, t] { onFinished(t); });
    if (t->url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        connect(reply, &QNetworkReply::sslErrors, this, [t](const QList<QSslError>& errors) {
            if (!errors.isEmpty())
                t->sslError = errors.first().errorString();
        });
}

void KDownloadMgr::onReadyRead(Transfer* t)
{
    QNetworkReply* reply = t->reply;
    if (!reply || t->abortReason)
        return;
    const QByteArray chunk = reply->readAll();
    t->received += chunk.size();
    if (t->file) {
        if (t->file->write(chunk) != chunk.size()) {
            t->abortReason = KDownloadErrorInfo::FileError;
            reply->abort();
        }
        return;
    }
    if (t->response.body.size() + chunk.size() > m_maxMemoryBody) {
        t->abortReason = KDownloadErrorInfo::TooLarge;
        reply->abort();
        return;
    }
    t->response.body.append(chunk);
}

void KDownloadMgr::onTimeout(Transfer* t)
{
    if (!m_transfers.contains(t->id))
        return;
    if (t->reply) {
        t->abortReason = KDownloadErrorInfo::Timeout;
        t->reply->abort(); // finished() follows and reports
        return;
    }
    // Waiting for a retry, or for the deferred file error.
    KDownloadErrorInfo e;
    e.errorCode = KDownloadErrorInfo::Timeout;
    e.errorMsg = QStringLiteral("The request to %1 timed out").arg(t->url.host());
    fail(t, e);
}

void KDownloadMgr::onFinished(Transfer* t)
{
    QNetworkReply* reply = t->reply;
    if (!reply)
        return;
    onReadyRead(t); // what is left in the buffer
    t->reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    t->response.statusCode = statusAttr.isValid() ? statusAttr.toInt() : 0;
    t->response.rawHeaders = reply->rawHeaderPairs();
    QNetworkReply::NetworkError netError = reply->error();
    if (netError == QNetworkReply::NoError && !t->abortReason && cutShort(reply, t->received))
        netError = QNetworkReply::RemoteHostClosedError;
    const QString host = t->url.host();

    KDownloadErrorInfo e;
    if (t->abortReason == KDownloadErrorInfo::Timeout) {
        e.errorCode = KDownloadErrorInfo::Timeout;
        e.errorMsg = QStringLiteral("The request to %1 timed out").arg(host);
    } else if (t->abortReason == KDownloadErrorInfo::TooLarge) {
        e.errorCode = KDownloadErrorInfo::TooLarge;
        e.errorMsg = QStringLiteral("The answer of %1 is larger than %2 bytes")
                         .arg(host)
                         .arg(m_maxMemoryBody);
        t->response.body.clear();
    } else if (t->abortReason == KDownloadErrorInfo::FileError) {
        e.errorCode = KDownloadErrorInfo::FileError;
        e.errorMsg = QStringLiteral("Cannot write the file %1").arg(t->params.savePath());
        e.detail = t->file ? t->file->errorString() : QString();
    } else if (t->response.statusCode >= 400) {
        e.errorCode = KDownloadErrorInfo::HttpError;
        e.subCode = t->response.statusCode;
        e.errorMsg =
            QStringLiteral("%1 answered HTTP %2 %3")
                .arg(host)
                .arg(t->response.statusCode)
                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    } else if (netError != QNetworkReply::NoError) {
        e.errorCode = KDownloadErrorInfo::NetworkError;
        e.subCode = int(netError);
        if (netError == QNetworkReply::SslHandshakeFailedError)
            e.errorMsg = QStringLiteral("The secure connection to %1 failed: its certificate "
                                        "is not trusted")
                             .arg(host);
        else
            e.errorMsg = QStringLiteral("The connection to %1 failed").arg(host);
        // errorString() names the whole URL, query included: keep only the enum value.
        e.detail = QString::fromLatin1(
            QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(netError));
        if (!t->sslError.isEmpty())
            e.detail += QStringLiteral(": ") + t->sslError;
    } else if (t->response.statusCode == 0 || t->response.statusCode >= 300) {
        // A redirect that was not followed, or no HTTP answer at all.
        e.errorCode = KDownloadErrorInfo::NetworkError;
        e.subCode = t->response.statusCode;
        e.errorMsg = QStringLiteral("%1 gave no usable answer (HTTP %2)")
                         .arg(host)
                         .arg(t->response.statusCode);
    }

    qCDebug(lcDownload, "transfer %llu: HTTP %d, error %d", t->id, t->response.statusCode,
            e.errorCode);
    if (e.errorCode == KDownloadErrorInfo::NoError) {
        succeed(t);
        return;
    }
    const bool retry =
        t->params.enableRetry() && t->attempt <= kMaxRetries && !t->abortReason &&
        ((e.errorCode == KDownloadErrorInfo::NetworkError && isRetryable(netError)) ||
         (e.errorCode == KDownloadErrorInfo::HttpError && e.subCode >= 500));
    if (retry) {
        if (t->file) { // start the file afresh
            t->file->cancelWriting();
            delete t->file;
            t->file = new QSaveFile(t->params.savePath());
            if (!t->file->open(QIODevice::WriteOnly)) {
                e.errorCode = KDownloadErrorInfo::FileError;
                e.errorMsg = QStringLiteral("Cannot write the file %1").arg(t->params.savePath());
                fail(t, e);
                return;
            }
        }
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
    t->deadline = startTimer(int(qMin<qint64>(t->timeoutMs, std::numeric_limits<int>::max())),
                             Qt::PreciseTimer);
    m_deadlines.insert(t->deadline, t->id);
}

void KDownloadMgr::timerEvent(QTimerEvent* event)
{
    const int timerId = event->timerId();
    killTimer(timerId);
    const TASKID id = m_deadlines.take(timerId);
    if (Transfer* t = m_transfers.value(id)) {
        t->deadline = 0;
        onTimeout(t);
    }
}

KDownloadMgr::Transfer* KDownloadMgr::take(TASKID id)
{
    return m_transfers.take(id);
}

void KDownloadMgr::succeed(Transfer* t)
{
    take(t->id);
    QString savePath;
    if (t->file) {
        if (!t->file->commit()) {
            KDownloadErrorInfo e;
            e.errorCode = KDownloadErrorInfo::FileError;
            e.errorMsg = QStringLiteral("Cannot write the file %1").arg(t->params.savePath());
            e.detail = t->file->errorString();
            const QPointer<KDownloadTask> task = t->task;
            const KDownloadResponse response = t->response;
            const TASKID id = t->id;
            delete t->file;
            t->file = nullptr;
            dispose(t);
            if (task)
                task->deliverError(id, response, e);
            return;
        }
        delete t->file;
        t->file = nullptr;
        savePath = t->params.savePath();
    }
    const QPointer<KDownloadTask> task = t->task;
    const KDownloadResponse response = t->response;
    const TASKID id = t->id;
    dispose(t);
    if (task)
        task->deliverSuccess(id, response, savePath);
}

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
        if (t->task == task || (t->task.isNull() && t->started)) {
            m_transfers.remove(t->id);
            dispose(t);
        }
    }
}

void KDownloadMgr::dispose(Transfer* t)
{
    if (t->reply) {
        t->reply->disconnect(this);
        t->reply->abort();
        t->reply->deleteLater();
        t->reply = nullptr;
    }
    if (t->file) {
        t->file->cancelWriting();
        delete t->file;
    }
    if (t->deadline) {
        killTimer(t->deadline);
        m_deadlines.remove(t->deadline);
    }
    delete t->retryTimer;
    delete t;
}
