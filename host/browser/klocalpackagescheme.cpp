#include "klocalpackagescheme.h"

#include "klocalaccesspolicy.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace
{

struct Published {
    QMutex mutex;
    QHash<QString, QString> folders; // "scheme:id" -> canonical folder
};

Published& published()
{
    static Published p;
    return p;
}

// The folder's address under scheme: the same folder always gets the same origin.
QUrl publishIn(const char* scheme, const QString& folder, const QString& file)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir())
        return QUrl();
    // Stable across runs, so a folder keeps its storage; 32 hex digits make a host name.
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    {
        Published& p = published();
        QMutexLocker lock(&p.mutex);
        p.folders.insert(QLatin1String(scheme) + u':' + id, canonical);
    }
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setHost(id);
    QString relative = QDir::cleanPath(file);
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    url.setPath(u'/' + relative);
    return url;
}

} // namespace

void KLocalPackageScheme::registerScheme()
{
    for (const char* name : {schemeName(), localSchemeName()}) {
        if (QWebEngineUrlScheme::schemeByName(name).name() == name)
            continue;
        QWebEngineUrlScheme scheme(name);
        // Host syntax: the id is the origin's host, so each folder is an origin of its own.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // A secure context like https (the page's crypto and storage APIs work), and
        // XMLHttpRequest of its own files. Never LocalAccessAllowed: no file: for it.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

void KLocalPackageScheme::installInto(QWebEngineProfile* profile)
{
    KLocalAccessPolicy::guardProfile(profile);
    if (!profile)
        return;
    for (const char* name : {schemeName(), localSchemeName()})
        if (!profile->urlSchemeHandler(name))
            profile->installUrlSchemeHandler(name, new KLocalPackageScheme(profile));
}

bool KLocalPackageScheme::isServedScheme(const QString& scheme)
{
    return scheme.compare(QLatin1String(schemeName()), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String(localSchemeName()), Qt::CaseInsensitive) == 0;
}

QUrl KLocalPackageScheme::publish(const QString& folder, const QString& file)
{
    return publishIn(schemeName(), folder, file);
}

QUrl KLocalPackageScheme::publishLocalFile(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        return QUrl();
    const QFileInfo file(QDir::cleanPath(fileUrl.toLocalFile()));
    QUrl url = publishIn(localSchemeName(), file.absolutePath(), file.fileName());
    if (url.isValid()) {
        url.setQuery(fileUrl.query(QUrl::FullyEncoded), QUrl::StrictMode);
        url.setFragment(fileUrl.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

QString KLocalPackageScheme::folderOf(const QUrl& url)
{
    if (!isServedScheme(url.scheme()))
        return QString();
    Published& p = published();
    QMutexLocker lock(&p.mutex);
    return p.folders.value(url.scheme().toLower() + u':' + url.host().toLower());
}

QString KLocalPackageScheme::localPathOf(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String(localSchemeName()), Qt::CaseInsensitive) != 0)
        return QString();
    const QString folder = folderOf(url);
    if (folder.isEmpty())
        return QString();
    const QString path = QDir::cleanPath(folder + u'/' + url.path(QUrl::FullyDecoded));
    return path.startsWith(folder + u'/') ? path : folder;
}

QString KLocalPackageScheme::fileOf(const QUrl& url)
{
    const QString folder = folderOf(url);
    if (folder.isEmpty())
        return QString();
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path.endsWith(u'/'))
        path += QStringLiteral("index.html");
    const QString clean = QDir::cleanPath(folder + u'/' + path);
    if (!clean.startsWith(folder + u'/'))
        return QString();
    const QFileInfo info(clean);
    const QString canonical = info.canonicalFilePath();
    // A link inside the folder that leads out of it is outside too; and a local page's
    // folder never lends it the configuration's files (KLocalAccessPolicy).
    if (canonical.isEmpty() || !canonical.startsWith(folder + u'/') ||
        !QFileInfo(canonical).isFile() ||
        !KLocalAccessPolicy::mayReadFile(folder, canonical, KLocalAccessPolicy::protectedFolders()))
        return QString();
    return canonical;
}

bool KLocalPackageScheme::isPageAddress(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded).toLower();
    return path.isEmpty() || path.endsWith(u'/') || path.endsWith(QLatin1String(".html")) ||
           path.endsWith(QLatin1String(".htm"));
}

void KLocalPackageScheme::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Only the folder's own documents, or the host loading it: never a web page, another
    // local page's folder or another package.
    const QUrl initiator = job->initiator();
    if (initiator.isValid() && !initiator.isEmpty() &&
        (initiator.scheme().compare(url.scheme(), Qt::CaseInsensitive) != 0 ||
         initiator.host().compare(url.host(), Qt::CaseInsensitive) != 0)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (folderOf(url).isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QString path = fileOf(url);
    if (path.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    static const QMimeDatabase mimeTypes;
    const QString mime = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    QByteArray type = mime.toUtf8();
    QIODevice* body = nullptr;
    if (mime == QLatin1String("text/html")) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            auto* buffer = new QBuffer;
            buffer->setData(withContentPolicy(file.readAll()));
            body = buffer;
        }
    } else {
        body = new QFile(path);
        // A worker takes its content policy from its script's response, not from the
        // document that made it (a shared worker outlives any document). The job takes
        // no headers; the charset it is given goes into the head's Content-Type line as
        // it is, so the policy rides on it. tst_localaccess sees the worker held to it.
        type += "; charset=utf-8\ncontent-security-policy: " + contentPolicy();
    }
    if (!body || !body->open(QIODevice::ReadOnly)) {
        delete body;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job reads the body after this returns; the body goes with the job.
    connect(job, &QObject::destroyed, body, &QObject::deleteLater);
    job->reply(type, body);
}

QByteArray KLocalPackageScheme::contentPolicy()
{
    return QByteArrayLiteral("default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:");
}

QByteArray KLocalPackageScheme::withContentPolicy(const QByteArray& html)
{
    // What the request interceptors cannot see (WebSocket handshakes) the page's own
    // content policy stops: a package reaches its own files only, and services through
    // its host object. It goes first, so it covers the whole document, but after the
    // doctype, so the document keeps its mode.
    static const QByteArray meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + contentPolicy() + "\">";
    int start = html.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < html.size() && QChar::isSpace(uchar(html.at(start))))
        ++start;
    int at = start;
    if (html.mid(start, 9).toLower() == "<!doctype") {
        const int end = html.indexOf('>', start);
        if (end >= 0)
            at = end + 1;
    }
    QByteArray out = html;
    out.insert(at, meta);
    return out;
}
