#include "ktrustedorigins.h"

#include "klocalpackagescheme.h"
#include "kpluginssettings.h"
#include "kxjsapibrowserwidget.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tmplhost
{

QString originOf(const QUrl& url)
{
    if (!url.isValid())
        return QString();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return QStringLiteral("file://");
    if (KLocalPackageScheme::isServedScheme(scheme))
        return url.host().isEmpty() ? QString()
                                    : scheme + QStringLiteral("://") + url.host().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QString();
    QString host = url.host().toLower();
    if (host.isEmpty())
        return QString();
    // An IPv6 host keeps its brackets: [2001:db8::1]:8080 and [2001:db8::1:8080] differ.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const int port = url.port(defaultPort);
    QString origin = scheme + QStringLiteral("://") + host;
    if (port != defaultPort)
        origin += u':' + QString::number(port);
    return origin;
}

QStringList configuredTrustedOrigins()
{
    QStringList origins;
    KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("tmplhostopts"));
    // Each service's setting, else the address its client uses when the setting is unset.
    static const struct {
        const char* key;
        const char* fallback;
    } services[] = {{"datastore_url", "https://quant.zuzevaredurad.com"},
                    {"template_service_url", "https://mb.zuzevaredurad.com"},
                    {"template_store_url", "https://store.zuzevaredurad.com"},
                    {"feedback_url", "https://feedback.zuzevaredurad.com"}};
    for (const auto& service : services) {
        QString address = settings.value(QLatin1String(service.key)).toString().trimmed();
        if (address.isEmpty())
            address = QLatin1String(service.fallback);
        const QString origin = originOf(QUrl(address));
        if (!origin.isEmpty())
            origins << origin;
    }
    // A list (QSettings reads "a, b" as one) or one text with commas or spaces.
    const QVariant listed = settings.value(QStringLiteral("trusted_origins"));
    const QStringList items =
        listed.type() == QVariant::StringList
            ? listed.toStringList()
            : listed.toString().split(QRegularExpression(QStringLiteral("[,\\s]+")),
                                      Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const QString origin = originOf(QUrl(item.trimmed()));
        // Every local file as one origin would trust any page on disk.
        if (!origin.isEmpty() && origin != QLatin1String("file://"))
            origins << origin;
    }
    settings.endGroup();
    return origins;
}

bool isInFolderOf(const QUrl& given, const QUrl& url)
{
    if (!given.isLocalFile() || !url.isLocalFile())
        return false;
    const QString folder = QFileInfo(QDir::cleanPath(given.toLocalFile())).absolutePath();
    const QString path = QDir::cleanPath(url.toLocalFile());
    return folder == QLatin1String("/") || path.startsWith(folder + u'/');
}

bool isTrustedDocument(const QUrl& given, const KxJsFrameInfo& frame, const QUrl& url)
{
    if (!frame.mainFrame)
        return false;
    // The engine's own word on the origin wins over the address the document reports.
    QString origin = originOf(frame.securityOrigin);
    if (origin.isEmpty() && !frame.securityOrigin.isValid())
        origin = originOf(url);
    if (origin.isEmpty() || originOf(url) != origin)
        return false;
    // Local files are no one origin: a local page is trusted only in the folder of the
    // local address the widget was given (a page it navigated to elsewhere on disk is
    // another program's).
    if (origin == QLatin1String("file://"))
        return given.isLocalFile() && isInFolderOf(given, url);
    if (origin == originOf(given))
        return true;
    return configuredTrustedOrigins().contains(origin);
}

QString notOfferedLine(const QUrl& given, const KxJsFrameInfo& frame, const QUrl& url)
{
    QString origin = originOf(frame.securityOrigin);
    if (origin.isEmpty())
        origin = originOf(url);
    const QString shown = origin.isEmpty() ? url.scheme() + u':' : origin;
    QString why;
    if (origin.isEmpty())
        why = QStringLiteral("its address has no origin");
    else if (origin != originOf(url))
        why = QStringLiteral("its address and its origin differ");
    else if (origin == QLatin1String("file://") && given.isLocalFile())
        why = QStringLiteral("a local page gets it only in the folder (or below) of the page "
                             "first opened here, %1")
                  .arg(QFileInfo(given.toLocalFile()).absolutePath());
    else if (origin == QLatin1String("file://"))
        why = QStringLiteral("the page first opened here is not a local file");
    else
        why = QStringLiteral("it is not the origin of the page first opened here (%1), nor a "
                             "service's, nor listed in trusted_origins (plugins.ini, "
                             "[tmplhostopts])")
                  .arg(originOf(given).isEmpty() ? given.scheme() + u':' : originOf(given));
    return QStringLiteral("OpenPlatform is not offered to %1: %2").arg(shown.left(300), why);
}

} // namespace tmplhost
