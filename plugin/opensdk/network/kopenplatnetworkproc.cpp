/*
 * Signs requests for the open platform and judges its replies. The constructor fetches the
 * credentials once. addOpenPlatSignature is there for subclasses that write, since requests of
 * this class itself go through the inherited builder unsigned. On the way back handleResponse
 * fetches the text and digestReply decides, filling the task's response on success and its error
 * on failure.
 */
#include "opensdk/network/kopenplatnetworkproc.h"

#include "kdownloadparams.h"
#include "opensdk/network/knetworkprocregistry.h"
#include "opensdk/network/kopensdkhost.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

KOpenPlatNetworkProc::KOpenPlatNetworkProc(QObject* parent)
    : KCommonNetWorkProc(parent),
      d(std::make_unique<opensdk::PlatformCredentials>(opensdk::platformCredentials(
          QStringLiteral("openplat"), QStringLiteral("openplat_accessId"), QStringLiteral("openplat_secretKey"))))
{
}

KOpenPlatNetworkProc::~KOpenPlatNetworkProc() = default;

QString KOpenPlatNetworkProc::accessId()
{
    return d->accessId;
}

QString KOpenPlatNetworkProc::secretKey()
{
    return d->secretKey;
}

QString KOpenPlatNetworkProc::makeSign(const QString& path, const QString& method,
                                       const QString& body, const QString& time,
                                       const QString& secretKey)
{
    // Joined without separators: path "/p", method "PUT", body "{}" and time "100" give
    // "/pPUT{}100" followed by the secret key.
    const QString text = path + method + body + time + secretKey;
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool KOpenPlatNetworkProc::addOpenPlatSignature(KDownloadParams* download, const QString& path,
                                                const QString& method, const QString& body)
{
    if (!download)
        return false;
    // Whole seconds as text, read once: the string that is hashed is also the "time" header, so
    // the two cannot differ.
    const QString time = QString::number(QDateTime::currentSecsSinceEpoch());
    const QString sign = makeSign(path, method, body, time, secretKey());
    download->setHeader(QStringLiteral("time"), time);
    download->setHeader(QStringLiteral("key"), accessId());
    download->setHeader(QStringLiteral("sign"), sign);
    return true;
}

bool KOpenPlatNetworkProc::digestReply(const QString& text, const QString& className,
                                       QVariantMap* response, KDownloadErrorInfo* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Anything but an object (an error page, an array, nothing) is no answer of the
    // platform and must not pass for a granted request.
    const bool isObject = parseError.error == QJsonParseError::NoError && doc.isObject();
    const QJsonObject object = doc.object();
    const QJsonValue statusValue = object.value(QStringLiteral("status"));
    // For a reply that is no object, object is empty and status stays 0, which is why the test
    // below needs isObject as well.
    const qint64 status = statusValue.isDouble() ? statusValue.toVariant().toLongLong() : 0;
    if (!isObject || status != 0) {
        if (error) {
            error->errorCode = kRespondFailed;
            // The reply {"status":7} is reported with "status = 7". All texts go in by one arg
            // call, so a "%1" inside the reply is left as it is.
            error->errorMsg = QStringLiteral("%3 respond failed, status = %1, respond = %2")
                                  .arg(QString::number(status), text, className);
        }
        return false;
    }
    if (response)
        *response = object.toVariantMap();
    return true;
}

bool KOpenPlatNetworkProc::handleResponse(opensdk::RequestTask* task)
{
    if (!task || !task->downloadTask)
        return false;
    const QString text = responseText(task->downloadTask);
    // Cleared first, because digestReply leaves the response alone on failure and an earlier one
    // would remain.
    task->response.clear();
    // metaObject() gives the runtime class, so a KOpenPlatAuthorize object appears under its own
    // name in the message; this relies on Q_OBJECT in the subclass.
    return digestReply(text, QString::fromLatin1(metaObject()->className()), &task->response,
                       &task->error);
}

INetworkProc* KOpenPlatNetworkProc_Factory::create(QObject* parent)
{
    return new KOpenPlatNetworkProc(parent);
}

namespace
{
const bool registered = opensdk::registerNetworkProcFactory(QStringLiteral("OpenPlatNetworkProc"),
                                                            new KOpenPlatNetworkProc_Factory);
}
