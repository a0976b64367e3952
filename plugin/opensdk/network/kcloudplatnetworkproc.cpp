/*
 * Signs cloud platform requests. The constructor fetches the credentials once and keeps them for
 * the object's life; the accessors are virtual, so a subclass can supply others. addSignature
 * takes one time and one content digest, feeds them to qel2Signature and sends the same texts as
 * headers, so that the headers match what was hashed.
 */
#include "opensdk/network/kcloudplatnetworkproc.h"

#include "kdownloadparams.h"
#include "opensdk/network/kopensdkhost.h"

#include <QCryptographicHash>
#include <QLocale>

namespace
{
const char kSignedContentType[] = "application/x-www-form-urlencoded";
}

KCloudPlatNetworkProc::KCloudPlatNetworkProc(QObject* parent)
    : KCommonNetWorkProc(parent),
      d(std::make_unique<opensdk::PlatformCredentials>(opensdk::platformCredentials(
          QStringLiteral("account"), QStringLiteral("auth_accessId"), QStringLiteral("auth_secretKey"))))
{
}

// Defined here because the unique_ptr needs the complete PlatformCredentials to delete it, and the
// header only declares that type.
KCloudPlatNetworkProc::~KCloudPlatNetworkProc() = default;

QString KCloudPlatNetworkProc::accessId()
{
    return d->accessId;
}

QString KCloudPlatNetworkProc::secretKey()
{
    return d->secretKey;
}

QString KCloudPlatNetworkProc::httpDate(const QDateTime& time)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // GMT is appended after formatting, as an M in the pattern would be replaced by the month.
    return english.toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
           QStringLiteral(" GMT");
}

QString KCloudPlatNetworkProc::contentMd5(const QByteArray& content)
{
    if (content.isEmpty())
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

QString KCloudPlatNetworkProc::qel2Signature(const QString& secretKey, const QString& contentMd5,
                                             const QString& date)
{
    // The parts are joined without separators in this fixed order; another order or content type
    // gives another signature.
    const QString text = secretKey + contentMd5 + QLatin1String(kSignedContentType) + date;
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool KCloudPlatNetworkProc::addSignature(KDownloadParams* download, const QString& accessId,
                                         const QString& secretKey, const QByteArray& content)
{
    if (!download)
        return false;
    const QString date = httpDate(QDateTime::currentDateTimeUtc());
    const QString md5 = contentMd5(content);
    const QString signature = qel2Signature(secretKey, md5, date);
    download->setHeader(QStringLiteral("Date"), date);
    download->setHeader(QStringLiteral("Content-Md5"), md5);
    download->setHeader(QStringLiteral("Content-Type"), QLatin1String(kSignedContentType));
    download->setHeader(QStringLiteral("Authorization"),
                        QStringLiteral("QEL-2:%1:%2").arg(accessId, signature));
    return true;
}
