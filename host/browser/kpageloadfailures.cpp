/*
 * Turns a failed resource load into one console line that gives a cause. refused() stores policy
 * refusals by address as they happen, and lineFor() later asks reasonFor(), which looks there
 * first and otherwise works the cause out from the scheme, the file system and whether a server
 * answered. A new document resets only the line count, so stored refusals outlive it until newer
 * ones push them out.
 */
#include "kpageloadfailures.h"

#include "klocalpackagescheme.h"

#include <QFileInfo>

namespace
{

constexpr int kMaxRefusedKept = 200;
constexpr int kMaxAddress = 500;

QString kindName(const QString& kind)
{
    if (kind == QLatin1String("img") || kind == QLatin1String("image") ||
        kind == QLatin1String("input"))
        return QStringLiteral("image");
    if (kind == QLatin1String("script"))
        return QStringLiteral("script");
    if (kind == QLatin1String("link"))
        return QStringLiteral("style sheet or linked file");
    if (kind == QLatin1String("video") || kind == QLatin1String("audio") ||
        kind == QLatin1String("source") || kind == QLatin1String("track"))
        return QStringLiteral("media file");
    return QStringLiteral("resource");
}

// The order matters: a missing file is also unreadable, so existence is tested first to give the
// more exact reason. A file that passes all three tests can be read, which leaves its content as
// the cause.
QString fileReason(const QString& path, const QString& what)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("a folder, not a file");
    if (!info.isReadable())
        return QStringLiteral("permission denied");
    return QStringLiteral("the file is not a usable %1").arg(what);
}

} // namespace

void KPageLoadFailures::refused(const QUrl& url, const QString& why)
{
    // An address is queued only once, so the queue and the hash hold the same keys. A repeated
    // refusal replaces the reason but keeps its old place in the queue.
    if (!m_refused.contains(url))
        m_refusedOrder.enqueue(url);
    m_refused.insert(url, why);
    // The 201st distinct address drops the oldest one from both containers.
    while (m_refusedOrder.size() > kMaxRefusedKept)
        m_refused.remove(m_refusedOrder.dequeue());
}

QString KPageLoadFailures::reasonFor(const QString& kind, bool answered, const QUrl& url,
                                     const QUrl& document) const
{
    const auto refusal = m_refused.constFind(url);
    if (refusal != m_refused.constEnd())
        return QStringLiteral("refused: ") + *refusal;
    const QString what = kindName(kind);
    const QString scheme = url.scheme().toLower();
    // The file system is consulted only for a page that is itself a file: document; any other page
    // learns nothing about whether the path exists.
    if (url.isLocalFile())
        return document.scheme() == QLatin1String("file")
                   ? fileReason(url.toLocalFile(), what)
                   : QStringLiteral("refused: only a local page reads local files");
    if (KLocalPackageScheme::isServedScheme(scheme)) {
        // Another folder's or package's files are not this page's to know about.
        if (document.scheme() != scheme || document.host() != url.host())
            return QStringLiteral("refused: not this page's own files");
        if (KLocalPackageScheme::folderOf(url).isEmpty())
            return QStringLiteral("no package is served at this address");
        const QString file = KLocalPackageScheme::fileOf(url);
        // A local page's folder: said as for its file.
        const QString local = KLocalPackageScheme::localPathOf(url);
        // No served file was found, but the address still maps to a local path, so that path tells
        // a missing file from a folder or an unreadable one.
        if (file.isEmpty() && !local.isEmpty())
            return fileReason(local, what);
        return file.isEmpty() ? QStringLiteral("no such file in the package")
                              : fileReason(file, what);
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (answered)
            return QStringLiteral("the server answered with an HTTP error, or with something "
                                  "that is not a usable %1")
                .arg(what);
        return QStringLiteral("no answer: the server cannot be reached or refused the "
                              "connection");
    }
    return QStringLiteral("the %1 could not be used").arg(what);
}

QString KPageLoadFailures::lineFor(const QString& kind, bool answered, const QUrl& url,
                                   const QUrl& document)
{
    if (m_lines > kMaxLines)
        return QString();
    // With kMaxLines at 50, calls 1 to 50 get a full line, the 51st raises the count to 51 and
    // gets this notice, and later calls return empty above without counting on.
    if (++m_lines > kMaxLines)
        return QStringLiteral("further load failures of this page are not reported");
    QString address = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                          .toString(QUrl::FullyEncoded);
    if (address.size() > kMaxAddress)
        address = address.left(kMaxAddress) + QStringLiteral("…");
    // The three-argument arg() fills all places in one pass. Chained calls would take the "%2" of
    // an encoded "%2F" in the address for a place marker.
    return QStringLiteral("could not load %1 %2: %3")
        .arg(kindName(kind), address, reasonFor(kind, answered, url, document));
}
