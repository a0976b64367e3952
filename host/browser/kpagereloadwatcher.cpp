/*
 * Keeps file system watches on the folder of the page shown and turns bursts of changes into
 * single reloads. follow() moves the watches when the page's address leads to another folder; file
 * and folder signals meet in changed(), which starts two timers, and whichever fires first calls
 * reload(). m_listing is the last known set of file names, used both to choose what to watch and
 * to tell real folder changes from noise.
 */
#include "kpagereloadwatcher.h"

#include "kjsbridgepage.h"
#include "klocalpackagescheme.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>

KPageReloadWatcher::KPageReloadWatcher(QWebEnginePage* page) : QObject(page), m_page(page)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(kMaxDelayMs);
    connect(&m_settle, &QTimer::timeout, this, &KPageReloadWatcher::reload);
    connect(&m_deadline, &QTimer::timeout, this, &KPageReloadWatcher::reload);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &KPageReloadWatcher::onFileChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &KPageReloadWatcher::onFolderChanged);
    connect(page, &QWebEnginePage::urlChanged, this, &KPageReloadWatcher::follow);
    // The requested address comes first, since url() may still be empty or old while a load is
    // under way.
    follow(page->requestedUrl().isEmpty() ? page->url() : page->requestedUrl());
}

void KPageReloadWatcher::follow(const QUrl& url)
{
    // A local file's page is shown from its folder (KLocalPackageScheme).
    const QString file =
        url.isLocalFile() ? url.toLocalFile() : KLocalPackageScheme::localPathOf(url);
    const QString folder = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
    // Moving between pages of one folder, or reloading, keeps the watches and any pending reload.
    if (folder == m_folder)
        return;
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_settle.stop();
    m_deadline.stop();
    m_folder = folder;
    m_listing.clear();
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir())
        return;
    // The folder is watched before it is listed, so a file added in between still raises a signal.
    m_watcher.addPath(m_folder);
    m_listing = visibleFiles();
    watchFiles();
}

// Without QDir::Hidden the listing omits dot files, and sorting by name lets two listings be
// compared directly.
QStringList KPageReloadWatcher::visibleFiles() const
{
    QStringList names;
    const QFileInfoList entries =
        QDir(m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : entries)
        if (!fi.fileName().endsWith(u'~'))
            names << fi.fileName();
    return names;
}

void KPageReloadWatcher::watchFiles()
{
    // addPaths skips those already watched; a file renamed over is watched anew.
    QStringList paths;
    const QDir dir(m_folder);
    for (const QString& name : qAsConst(m_listing)) {
        if (paths.size() >= kMaxFiles)
            break;
        paths << dir.filePath(name);
    }
    if (!paths.isEmpty())
        m_watcher.addPaths(paths);
}

void KPageReloadWatcher::onFileChanged(const QString& path)
{
    Q_UNUSED(path)
    changed();
}

void KPageReloadWatcher::onFolderChanged()
{
    // Only files a page could use: an editor's swap file coming and going is no change.
    const QStringList listing = visibleFiles();
    if (listing == m_listing)
        return;
    m_listing = listing;
    changed();
}

void KPageReloadWatcher::changed()
{
    watchFiles();
    // Each change restarts this timer, but the deadline runs on from the first. With a change
    // every 100 ms the 200 ms timer never fires, and the deadline reloads after 2000 ms.
    m_settle.start();
    if (!m_deadline.isActive())
        m_deadline.start();
}

void KPageReloadWatcher::reload()
{
    // Inside a page call (a modal dialog of it) the document is busy: after that call.
    auto* bridge = qobject_cast<KJsBridgePage*>(m_page);
    if (bridge && bridge->inCall()) {
        // Tries again every 200 ms until the call has ended; the pending reload is kept, not
        // dropped.
        m_settle.start();
        return;
    }
    // Either timer may have led here; the other must not cause a second reload.
    m_settle.stop();
    m_deadline.stop();
    // A file that was absent in the middle of a rename when changed() ran can be watched now.
    watchFiles();
    emit reloading();
    m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}
