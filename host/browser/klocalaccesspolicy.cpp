#include "klocalaccesspolicy.h"

#include "klocalpackagescheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace
{

bool isInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (folder == QLatin1String("/"))
        return path.startsWith(u'/');
    return path == folder || path.startsWith(folder + u'/');
}

// A path with its links resolved; for a file that does not exist, its folder's
// (so a missing file inside the folder still gets its ordinary "not found").
QString resolvedPath(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? clean : folder + u'/' + info.fileName();
}

bool isNetworkScheme(const QString& scheme)
{
    return scheme != QLatin1String("file") && scheme != QLatin1String("data") &&
           scheme != QLatin1String("blob") && scheme != QLatin1String("about") &&
           !KLocalAccessPolicy::isLocalScheme(scheme);
}

// Sees the requests of every page of a profile, workers' included (a page's own
// interceptor never does): a worker of a local document is a local document.
class KLocalNetworkGuard final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!KLocalAccessPolicy::isNetworkUrl(info.requestUrl()))
            return;
        // A document's requests its page's own interceptor sees, and says why it refused
        // them; a shared worker's name the worker's script as first party.
        const QUrl firstParty = info.firstPartyUrl();
        if (KLocalAccessPolicy::isLocalScheme(firstParty.scheme().toLower()) &&
            KLocalPackageScheme::isPageAddress(firstParty))
            return;
        if (KLocalAccessPolicy::isLocalScheme(info.initiator().scheme().toLower()) ||
            KLocalAccessPolicy::isLocalScheme(firstParty.scheme().toLower()))
            info.block(true);
    }
};

} // namespace

bool KLocalAccessPolicy::isNetworkUrl(const QUrl& url)
{
    return isNetworkScheme(url.scheme().toLower());
}

void KLocalAccessPolicy::guardProfile(QWebEngineProfile* profile)
{
    if (!profile || profile->property("sheetapp_localGuard").toBool())
        return;
    profile->setProperty("sheetapp_localGuard", true);
    profile->setUrlRequestInterceptor(new KLocalNetworkGuard(profile));
}

QByteArray KLocalAccessPolicy::offlineSwitches()
{
    // Without a proxy, WebRTC then has no UDP left: TCP to a TURN server it still has,
    // which offlineScript takes from local documents.
    return QByteArrayLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp");
}

QWebEngineScript KLocalAccessPolicy::offlineScript()
{
    // The document's own scheme decides; about:, data: and blob: documents (frames a page
    // makes itself) take the nearest parent's that can be read, and none when it cannot.
    static const QString source = QStringLiteral(R"((function () {
  var w = self, p = '';
  for (;;) {
    try { p = w.location.protocol; } catch (e) { p = ''; }
    if ((p !== 'about:' && p !== 'data:' && p !== 'blob:') || w === w.parent) break;
    w = w.parent;
  }
  if (p === 'http:' || p === 'https:') return;
  Object.getOwnPropertyNames(self).forEach(function (name) {
    if (/^(webkit)?RTC|^(Quic|Web)Transport$/.test(name)) delete self[name];
  });
})();)");
    QWebEngineScript script;
    script.setName(QStringLiteral("kjsoffline"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(source);
    return script;
}

KLocalAccessPolicy::KLocalAccessPolicy(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_protected(protectedFolders())
{
    // The profile's own folders (cookies, caches) hold sessions of every page.
    if (auto* page = qobject_cast<QWebEnginePage*>(parent)) {
        for (const QString& p :
             {page->profile()->persistentStoragePath(), page->profile()->cachePath()}) {
            const QString canonical = QFileInfo(p).canonicalFilePath();
            if (!canonical.isEmpty() && !m_protected.contains(canonical))
                m_protected << canonical;
        }
    }
}

bool KLocalAccessPolicy::isLocalScheme(const QString& scheme)
{
    return scheme == QLatin1String("file") || KLocalPackageScheme::isServedScheme(scheme);
}

QStringList KLocalAccessPolicy::protectedFolders()
{
    QStringList folders;
    auto add = [&folders](const QString& path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && canonical != QLatin1String("/") && !folders.contains(canonical))
            folders << canonical;
    };
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    add(config);
    add(cache);
    add(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // The program's own configuration folder (sheetapp.ini, plugins.ini, avatars): a
    // page in one of its sub-folders still never reads the files beside them.
    const QString app = QCoreApplication::applicationName();
    if (!app.isEmpty()) {
        add(config + u'/' + app);
        add(cache + u'/' + app);
    }
    return folders;
}

bool KLocalAccessPolicy::mayReadFile(const QString& root, const QString& path,
                                     const QStringList& protectedFolders)
{
    if (root.isEmpty() || path.isEmpty())
        return false;
    const QString file = resolvedPath(path);
    if (!isInside(file, root))
        return false;
    for (const QString& folder : protectedFolders)
        if (isInside(file, folder) && !(isInside(root, folder) && root != folder))
            return false;
    return true;
}

void KLocalAccessPolicy::expectHostLoad(const QUrl& url)
{
    m_hostLoad = url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
}

bool KLocalAccessPolicy::isHostLoad(const QUrl& url)
{
    if (m_hostLoad.isEmpty())
        return false;
    const QUrl seen = url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    // The engine spells a file's address its own way (percent-encoding): the path decides.
    const bool same =
        seen.isLocalFile() && m_hostLoad.isLocalFile()
            ? QDir::cleanPath(seen.toLocalFile()) == QDir::cleanPath(m_hostLoad.toLocalFile())
            : QUrl::fromPercentEncoding(seen.toEncoded()) ==
                  QUrl::fromPercentEncoding(m_hostLoad.toEncoded());
    if (same)
        m_hostLoad.clear();
    return same;
}

void KLocalAccessPolicy::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme().toLower();
    const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    const bool startedInPage = info.initiator().isValid() && !info.initiator().isEmpty();
    // The host's own load (not the page's navigation, nor a DevTools client's) sets the
    // folder.
    if (mainFrame && info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeTyped &&
        !startedInPage && isHostLoad(url)) {
        m_root.clear();
        if (url.isLocalFile()) {
            const QString folder =
                QFileInfo(QFileInfo(QDir::cleanPath(url.toLocalFile())).absolutePath())
                    .canonicalFilePath();
            m_root = folder;
        }
        m_document = url;
        return;
    }
    // A navigation nobody in the page started (DevTools, a reload) comes from the
    // document shown.
    const QUrl from = !mainFrame      ? info.firstPartyUrl()
                      : startedInPage ? info.initiator()
                                      : m_document;
    const auto refuse = [&](const QString& why) {
        info.block(true);
        emit refused(url, why);
    };
    if (scheme == QLatin1String("file")) {
        if (!mayReadFile(m_root, url.toLocalFile(), m_protected))
            return refuse(QStringLiteral("outside the page's folder"));
    } else if (KLocalPackageScheme::isServedScheme(scheme)) {
        const bool package = scheme == QLatin1String(KLocalPackageScheme::schemeName());
        // A served folder's documents are its HTML pages, which carry its content policy:
        // another kind of document (SVG, XHTML) could run script without one.
        if ((mainFrame || info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame ||
             info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeObject) &&
            !KLocalPackageScheme::isPageAddress(url))
            return refuse(package ? QStringLiteral("not a page of the package")
                                  : QStringLiteral("not a page (an HTML file) of the folder"));
        // Only the host opens a folder: not a page, nor a navigation it did not start.
        if (mainFrame && !startedInPage &&
            (from.scheme().compare(url.scheme(), Qt::CaseInsensitive) != 0 ||
             from.host().compare(url.host(), Qt::CaseInsensitive) != 0))
            return refuse(QStringLiteral("not a page of the document's own folder"));
    } else if (isLocalScheme(from.scheme().toLower()) && isNetworkScheme(scheme)) {
        // A local document (or a page navigation started from one) stays off the network.
        return refuse(networkRefusal());
    }
    if (mainFrame)
        m_document = url;
}
