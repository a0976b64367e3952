/*
 * Sorts the outcome of one network attempt into success or a single error. The first match
 * decides: a stop by the worker, an HTTP status of 400 or more, a transport error, then a status
 * that is no usable answer. When none matches, the error stays as constructed. Whether to retry is
 * worked out last, from the error code and sub-code just filled in.
 */
#include "kattemptverdict.h"

#include "knetworkworker.h"

#include <QMetaEnum>

namespace
{

// True for failures that may be gone at the next attempt. Whatever is not listed counts as
// lasting, a failed TLS handshake or a protocol failure among them.
bool isPassing(QNetworkReply::NetworkError error)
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

// The worker stopped reading: the kind of stop decides the error.
void readAbort(const KNetworkOutcome& o, const QString& host, qint64 bodyLimit,
               const QString& savePath, KAttemptVerdict* v)
{
    KDownloadErrorInfo& e = v->error;
    switch (o.abort) {
    case KNetworkOutcome::TooLarge:
        e.errorCode = KDownloadErrorInfo::TooLarge;
        e.errorMsg =
            QStringLiteral("The answer of %1 is larger than %2 bytes").arg(host).arg(bodyLimit);
        v->dropBody = true;
        break;
    // Unlike the other stops handled here, this one leaves dropBody unset.
    case KNetworkOutcome::FileError:
        e.errorCode = KDownloadErrorInfo::FileError;
        e.errorMsg = QStringLiteral("Cannot write the file %1").arg(savePath);
        e.detail = o.fileError;
        break;
    case KNetworkOutcome::TooManyHeaders:
        e.errorCode = KDownloadErrorInfo::NetworkError;
        // The sub-code is set by hand because the transport itself need not have failed;
        // v->networkError keeps what it reported.
        e.subCode = int(QNetworkReply::ProtocolFailure);
        e.errorMsg = QStringLiteral("%1 sent more header lines than an answer has").arg(host);
        v->dropBody = true;
        break;
    case KNetworkOutcome::Undecodable:
        e.errorCode = KDownloadErrorInfo::NetworkError;
        e.subCode = int(QNetworkReply::ProtocolFailure);
        e.errorMsg = QStringLiteral("%1 sent a body that is not in its encoding").arg(host);
        v->dropBody = true;
        break;
    // attemptVerdict does not call this for these two, and they would leave the error untouched.
    case KNetworkOutcome::None:
    case KNetworkOutcome::Cancelled:
        break;
    }
}

void readTransportError(const KNetworkOutcome& o, const QString& host, KAttemptVerdict* v)
{
    KDownloadErrorInfo& e = v->error;
    // Taken from the verdict, not the outcome, so that a body cut short is reported as the server
    // closing the connection.
    const QNetworkReply::NetworkError netError = v->networkError;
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
    // The detail then reads like "SslHandshakeFailedError: " followed by the TLS reason.
    if (!o.sslError.isEmpty())
        e.detail += QStringLiteral(": ") + o.sslError;
}

} // namespace

KAttemptVerdict attemptVerdict(const KNetworkOutcome& o, const QString& host, qint64 bodyLimit,
                               const QString& savePath)
{
    KAttemptVerdict v;
    v.networkError = o.networkError;
    // A short body counts as a closed connection only when nothing else explains it: a transport
    // error already says more, and a worker that stopped reading cut the body itself.
    if (v.networkError == QNetworkReply::NoError && !o.abort && o.cutShort)
        v.networkError = QNetworkReply::RemoteHostClosedError;
    KDownloadErrorInfo& e = v.error;
    // Tested first, since such a stop can come with status 200 and no transport error, which would
    // otherwise pass as success. Cancelled is not in the list and goes on to the tests below.
    if (o.abort == KNetworkOutcome::TooLarge || o.abort == KNetworkOutcome::FileError ||
        o.abort == KNetworkOutcome::TooManyHeaders || o.abort == KNetworkOutcome::Undecodable) {
        readAbort(o, host, bodyLimit, savePath, &v);
    } else if (o.statusCode >= 400) {
        // Must come before the transport error: Qt also reports a status such as 404 as a network
        // error, and the message would then blame the connection.
        e.errorCode = KDownloadErrorInfo::HttpError;
        e.subCode = o.statusCode;
        e.errorMsg = QStringLiteral("%1 answered HTTP %2 %3")
                         .arg(host)
                         .arg(o.statusCode)
                         .arg(o.reasonPhrase);
    } else if (v.networkError != QNetworkReply::NoError) {
        readTransportError(o, host, &v);
    } else if (o.statusCode == 0 || o.statusCode >= 300) {
        // A redirect that was not followed, or no HTTP answer at all.
        e.errorCode = KDownloadErrorInfo::NetworkError;
        // In this branch the sub-code is the HTTP status, 302 for instance, and not a
        // QNetworkReply value as in the other NetworkError cases.
        e.subCode = o.statusCode;
        e.errorMsg =
            QStringLiteral("%1 gave no usable answer (HTTP %2)").arg(host).arg(o.statusCode);
    }
    // A worker that stopped reading gave its verdict: trying again would meet it again.
    v.retryable = !o.abort &&
                  ((e.errorCode == KDownloadErrorInfo::NetworkError && isPassing(v.networkError)) ||
                   (e.errorCode == KDownloadErrorInfo::HttpError && e.subCode >= 500));
    // A 503 comes out retryable, a 404 does not, and neither does an unfollowed 302, whose
    // networkError is NoError. The manager still checks the caller's retry setting and the number
    // of attempts.
    return v;
}
