#include "kbrowserprofile.h"

#include <QDir>
#include <QLockFile>
#include <QTemporaryDir>
#include <QWebEngineProfile>

#include <cstdio>
#include <memory>

namespace
{

struct Store {
    QWebEngineProfile* profile = nullptr;
    std::unique_ptr<QLockFile> lock;         // held while this process uses the persistent store
    std::unique_ptr<QTemporaryDir> private_; // the store of a process that did not get it
};

Store& store()
{
    static Store s;
    return s;
}

// Takes the persistent store, or says on stderr why this process goes without it.
bool takePersistentStore(Store& s, const QString& folder)
{
    QDir().mkpath(folder);
    s.lock = std::make_unique<QLockFile>(folder + QStringLiteral("/sheetapp.lock"));
    // A lock is stale only when its process is gone, however long a sheetapp runs.
    s.lock->setStaleLockTime(0);
    if (s.lock->tryLock(0))
        return true;
    qint64 pid = 0;
    QString host, app;
    const bool known =
        s.lock->error() == QLockFile::LockFailedError && s.lock->getLockInfo(&pid, &host, &app);
    std::fprintf(stderr,
                 "sheetapp: the browser storage in %s is in use (%s); this sheetapp keeps its "
                 "pages' storage in a private folder until it quits\n",
                 qPrintable(folder),
                 known ? qPrintable(QStringLiteral("by process %1").arg(pid))
                       : "its lock file cannot be taken");
    s.lock.reset();
    return false;
}

} // namespace

QWebEngineProfile* KBrowserProfile::profile()
{
    Store& s = store();
    if (s.profile)
        return s.profile;
    s.profile = QWebEngineProfile::defaultProfile();
    if (takePersistentStore(s, s.profile->persistentStoragePath()))
        return s.profile;
    s.private_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                 QStringLiteral("/sheetapp-browser-XXXXXX"));
    if (s.private_->isValid()) {
        s.profile->setPersistentStoragePath(s.private_->filePath(QStringLiteral("storage")));
        s.profile->setCachePath(s.private_->filePath(QStringLiteral("cache")));
    } else {
        // Nowhere to write: keep nothing on disk rather than share the locked store.
        s.profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        s.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    }
    return s.profile;
}

bool KBrowserProfile::isPrivate()
{
    profile();
    return !store().lock;
}

QString KBrowserProfile::storagePath()
{
    return profile()->persistentStoragePath();
}

QString KBrowserProfile::cachePath()
{
    return profile()->cachePath();
}
