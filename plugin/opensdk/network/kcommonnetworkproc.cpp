/*
 * Turns request parameters into a download and a JSON reply into a map, and is the base that the
 * specialised procedures extend or fall back on. buildRequest checks the operation and content
 * type before it writes to the download, so a refused request leaves it untouched. handleResponse
 * passes the reply through responseText and parseReplyObject. responseText and addCredentials are
 * virtual, so a subclass can replace either step alone.
 */
#include "opensdk/network/kcommonnetworkproc.h"

#include "kdownloadparams.h"
#include "opensdk/network/knetworkprocregistry.h"
#include "opensdk/network/kopensdkhost.h"
#include "opensdk/network/krequestbody.h"

#include <QJsonDocument>
#include <QJsonObject>

KCommonNetWorkProc::KCommonNetWorkProc(QObject* parent) : QObject(parent) {}

KCommonNetWorkProc::~KCommonNetWorkProc() = default;

bool KCommonNetWorkProc::addCredentials(KDownloadParams* download)
{
    if (!download)
        return false;
    download->setCookie(QStringLiteral("qel_sid=%1").arg(opensdk::hostSessionId()));
    return true;
}

QString KCommonNetWorkProc::responseText(KDownloadTask* task)
{
    if (!task)
        return QString();
    const QByteArray body = task->response().body;
    if (!body.isEmpty())
        return QString::fromUtf8(body);
    return QString::fromUtf8(task->getData());
}

bool KCommonNetWorkProc::buildRequest(KDownloadParams* download, const opensdk::RequestParam& param)
{
    if (!download)
        return false;
    QString url = param.host + param.path;
    switch (param.operation) {
    case KDownloadParams::OpGet:
    case KDownloadParams::OpQuery: {
        // Encoded, so that "&", "=", "#" or spaces in a value cannot add parameters.
        const QString query = opensdk::queryString(param.params);
        // Without parameters no bare "?" is added; {"a":"x y"} gives "?a=x%20y".
        if (!query.isEmpty())
            url += QStringLiteral("?%1").arg(query);
        break;
    }
    case KDownloadParams::OpPost:
    case KDownloadParams::OpPut:
    case KDownloadParams::OpDelete:
        break;
    default:
        return false;
    }
    // Only content type 0 is accepted here, for reads as well as writes.
    if (param.contentType != 0) {
        const QString why = QStringLiteral("undefined content type [%1]").arg(param.contentType);
        Q_UNUSED(why)
        return false;
    }
    if (!param.params.isEmpty())
        download->setUploadData(opensdk::compactJson(param.params));
    download->setOperation(param.operation);
    download->setUrl(url);
    if (param.needAuth)
        addCredentials(download);
    return true;
}

bool KCommonNetWorkProc::handleResponse(opensdk::RequestTask* task)
{
    if (!task || !task->downloadTask)
        return false;
    // A reply that is no JSON object still counts as handled: the response becomes an empty map
    // and the result is true. KOpenPlatNetworkProc overrides this to reject such replies.
    task->response = parseReplyObject(responseText(task->downloadTask));
    return true;
}

QVariantMap KCommonNetWorkProc::parseReplyObject(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}

INetworkProc* KCommonNetWorkProc_Factory::create(QObject* parent)
{
    return new KCommonNetWorkProc(parent);
}

namespace
{
const bool registered = opensdk::registerNetworkProcFactory(QStringLiteral("CommonNetworkProc"),
                                                            new KCommonNetWorkProc_Factory);
}
