/*
 * Opens one app package at a time, either straight from a web address or by downloading a zip,
 * checking its MD5 and unpacking it. The download runs through the network manager, then hashing
 * and unpacking run on a worker thread, and the result returns to the launcher's thread through a
 * future watcher. m_busy spans the whole launch; a non-empty m_requestId marks the download phase
 * and m_unpacking the worker phase, which is how onCancelled knows what to stop. Ended launches
 * pass through finish, which tidies up, shows any error and emits finished last.
 */
#include "opensdk/launch/kapplauncher.h"

#include "kapplication.h"
#include "kcoredocument.h"
#include "kliteconfirmdlg.h"
#include "kmainwindow.h"
#include "opensdk/auth/kauthaccount.h"
#include "opensdk/launch/kapplaunchprogress.h"
#include "opensdk/network/revavavanetworkmanager.h"
#ifdef TMPLHOST_LAUNCH_PACKAGE_SCHEME
#include "klocalpackagescheme.h"
#endif

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QUuid>
#include <QtConcurrent>

namespace
{

// Needs a host as well as the scheme, so file addresses and relative paths are refused.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Empty when the file cannot be read or cancel was set meanwhile (a download may be a
// gigabyte: the hash stops within a piece).
QString fileMd5(const QString& path, const std::atomic<bool>& cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Read in pieces of 1 << 20 = 1048576 bytes, so memory use stays flat and cancel is checked
    // after each piece.
    QByteArray piece(1 << 20, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = file.read(piece.data(), piece.size())) > 0) {
        if (cancel.load())
            return QString();
        hash.addData(piece.constData(), int(n));
    }
    // read gives 0 at the end and -1 on an error, and both end the loop. Without this test the
    // hash of a half-read file would pass for a whole one.
    if (n < 0)
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// State of one worker job. progress is shared with the worker, so it lives as long as either side
// holds it; watcher brings the End back to the launcher.
struct KAppLauncher::Unpacking {
    struct End {
        Outcome outcome = Cancelled;
        QString folder; // apps/<md5>, once the checksum matched
        QString detail;
    };
    std::shared_ptr<KUnpackProgress> progress = std::make_shared<KUnpackProgress>();
    QFutureWatcher<End> watcher;
    QString folder;
};

KAppLauncher::KAppLauncher(QObject* parent) : QObject(parent)
{
    opensdk::registerAppLaunchInfoType();
    qRegisterMetaType<KAppLauncher::Outcome>("KAppLauncher::Outcome");
    opensdk::connectLoginInfoChanged(this, SLOT(onLoginStatusChanged()));
}

KAppLauncher::~KAppLauncher()
{
    if (m_unpacking) {
        // Stops within one piece of one entry; its thread removes what it wrote.
        m_unpacking->progress->cancel = true;
        // Keeps onUnpacked from being called on a launcher that is being destroyed.
        m_unpacking->watcher.disconnect(this);
        // Blocks until the worker has seen the cancel flag and returned, so the flag has to be set
        // first.
        m_unpacking->watcher.waitForFinished();
    }
    delete m_progress.data();
}

QString KAppLauncher::cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/tmplhost/apps");
}

QUrl KAppLauncher::packageAddress(const QString& folder)
{
#ifdef TMPLHOST_LAUNCH_PACKAGE_SCHEME
    // Each package an origin of its own, served from its folder only: its page reads
    // its own files and no other package's, nor the cache or configuration around it.
    return KLocalPackageScheme::publish(folder, QStringLiteral("index.html"));
#else
    return QUrl::fromLocalFile(folder + QStringLiteral("/index.html"));
#endif
}

// Run arguments replace parameters of the same name in the address. A query of "a=1&b=2" with the
// argument a set to "x&y" becomes "b=2&a=x%26y".
QUrl KAppLauncher::addressWithRunArgs(const QUrl& address, const QVariantMap& runArgs)
{
    QUrl url = address;
    QUrlQuery query(url);
    for (auto it = runArgs.cbegin(); it != runArgs.cend(); ++it) {
        query.removeAllQueryItems(it.key());
        // Encoded here, so that "&" or "=" in a value stays inside that value.
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                           QString::fromLatin1(QUrl::toPercentEncoding(it.value().toString())));
    }
    // Writing and reading the query in encoded form keeps a "%26" made above from turning back
    // into a separator.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

KAppLauncher::Outcome KAppLauncher::outcomeOf(KPackageUnpacker::Result result)
{
    switch (result) {
    case KPackageUnpacker::Unpacked:
        return Opened;
    case KPackageUnpacker::NotAPackage:
        return NotAPackage;
    case KPackageUnpacker::UnsafeEntry:
        return UnsafeEntry;
    case KPackageUnpacker::TooLarge:
        return TooLarge;
    case KPackageUnpacker::NoRoom:
        return NoRoom;
    case KPackageUnpacker::WriteFailed:
        return CannotWrite;
    case KPackageUnpacker::Cancelled:
        break;
    }
    // Also reached by a result value without a case above; finish shows no message for it.
    return Cancelled;
}

// Unpacks on the calling thread with default limits and without progress, so it blocks until done
// and cannot be cancelled.
KAppLauncher::Outcome KAppLauncher::unpackPackage(const QString& zipFile, const QString& folder)
{
    return outcomeOf(KPackageUnpacker::unpack(zipFile, folder, KUnpackLimits()));
}

void KAppLauncher::onOpenApp(opensdk::AppLaunchInfo info, QVariantMap runArgs)
{
    // A call during a running launch is dropped, with no finished signal for it.
    if (m_busy)
        return;
    m_busy = true;
    m_info = info;
    m_runArgs = runArgs;
    // A page address wins over a package: if url is set, fullPkg and md5 are not looked at.
    if (!info.url.isEmpty()) {
        const QUrl address(info.url, QUrl::StrictMode);
        if (!isWebAddress(address)) {
            finish(NotOpenable);
            return;
        }
        open(addressWithRunArgs(address, runArgs));
        return;
    }
    // The checksum is required, since startUnpack compares the download with it and names the
    // target folder after the matching hash.
    if (!isWebAddress(QUrl(info.fullPkg, QUrl::StrictMode)) || info.md5.isEmpty()) {
        finish(NotOpenable);
        return;
    }
    startDownload();
}

void KAppLauncher::startDownload()
{
    QDir().mkpath(cacheFolder());
    // A name of its own per download: two launches of one package may overlap.
    m_zipPath = cacheFolder() + QLatin1Char('/') +
                QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".zip");

    m_network = new REvavAvaNetworkManager(this);
    connect(m_network, SIGNAL(requestFinished(opensdk::RequestTask)), this,
            SLOT(onRequestFinished(opensdk::RequestTask)));
    opensdk::RequestParam param;
    param.type = opensdk::PackageDownload;
    param.operation = KDownloadParams::OpGet;
    param.path = m_info.fullPkg;
    param.options.insert(QStringLiteral("filePath"), m_zipPath);
    m_requestId = m_network->request(param);
    // An empty id means that nothing was sent and no reply will come, so the launch has to end
    // here. Progress is shown only after this point.
    if (m_requestId.isEmpty()) {
        finish(DownloadFailed, QUrl(), tr("the request could not be sent"));
        return;
    }
    showProgress();
}

void KAppLauncher::showProgress()
{
    // With messages off, progress appears only if a host widget was given to show it in.
    if (!m_showMessages && !m_progressHost)
        return;
    m_progress = new KAppLaunchProgress(m_progressHost, m_messageParent);
    connect(m_progress, &KAppLaunchProgress::cancelRequested, this, &KAppLauncher::onCancelled);
    // The chooser closed under it: the launch stops with it.
    if (m_progressHost)
        connect(m_progress, &QObject::destroyed, this, [this] {
            m_progress = nullptr; // half gone already: not to be touched
            onCancelled();
        });
}

void KAppLauncher::onRequestFinished(opensdk::RequestTask task)
{
    // Replies are matched by id, so one that belongs to another request cannot start unpacking.
    if (task.id != m_requestId)
        return;
    // Ends the download phase: from here on onCancelled no longer tries to stop a transfer.
    m_requestId.clear();
    if (task.error.errorCode != 0) {
        QFile::remove(m_zipPath);
        finish(DownloadFailed, QUrl(), task.error.errorMsg);
        return;
    }
    startUnpack();
}

void KAppLauncher::startUnpack()
{
    // Set up first: a receiver of unpacking() that stops the launch stops the job.
    m_unpacking = std::make_unique<Unpacking>();
    // Connected before setFuture below, as a short job could otherwise finish before anyone
    // listens.
    connect(&m_unpacking->watcher, &QFutureWatcherBase::finished, this, &KAppLauncher::onUnpacked);
    emit unpacking();
    if (m_progress)
        m_progress->showUnpacking(m_unpacking->progress);
    // Hashing and writing a large package take seconds: never on the window's thread.
    const std::shared_ptr<KUnpackProgress> progress = m_unpacking->progress;
    // The job gets copies of all it needs and not the launcher itself, so it touches no member
    // from the other thread.
    const QString zip = m_zipPath;
    const QString expected = m_info.md5.trimmed();
    const KUnpackLimits limits = m_limits;
    m_unpacking->watcher.setFuture(QtConcurrent::run([zip, expected, limits, progress] {
        Unpacking::End end;
        const QString md5 = fileMd5(zip, progress->cancel);
        // Tested before the hash because fileMd5 also returns an empty string when cancelled, and
        // a stop would otherwise be reported as a checksum mismatch.
        if (progress->cancel.load()) {
            end.outcome = Cancelled;
        } else if (md5.isEmpty() || md5.compare(expected, Qt::CaseInsensitive) != 0) {
            end.outcome = ChecksumMismatch;
        } else {
            // Named after the hash computed from the file, 32 hex digits, and not after the text
            // in the reply. Lower case gives one package one folder however the reply spells its
            // checksum.
            end.folder = cacheFolder() + QLatin1Char('/') + md5.toLower();
            end.outcome = outcomeOf(
                KPackageUnpacker::unpack(zip, end.folder, limits, progress.get(), &end.detail));
        }
        // Removed on the worker whatever the outcome; the unpacked folder is all that is needed
        // later.
        QFile::remove(zip);
        return end;
    }));
}

void KAppLauncher::onUnpacked()
{
    // Moved out first, so m_unpacking is already null when finish or open runs and a cancel
    // arriving then finds no job.
    const std::unique_ptr<Unpacking> unpacking = std::move(m_unpacking);
    const Unpacking::End end = unpacking->watcher.result();
    if (end.outcome != Opened) {
        finish(end.outcome, QUrl(), end.detail);
        return;
    }
    open(addressWithRunArgs(packageAddress(end.folder), m_runArgs));
}

void KAppLauncher::open(const QUrl& address)
{
    // A missing opener and one that returns false end alike, as NoWorkbook.
    if (m_opener && m_opener(address))
        finish(Opened, address);
    else
        finish(NoWorkbook);
}

void KAppLauncher::onLoginStatusChanged()
{
    if (m_busy && opensdk::currentLoginInfo().loginType != 1)
        onCancelled();
}

void KAppLauncher::onCancelled()
{
    // The worker phase is only asked to stop; m_busy stays set and onUnpacked calls finish later.
    // A download is dropped and finished right here.
    if (m_unpacking) {
        // Reported once its thread has stopped and removed what it wrote.
        m_unpacking->progress->cancel = true;
        if (m_progress)
            m_progress->showStopping();
        return;
    }
    // Nothing is running, or the launch is between phases: without this a second cancel would emit
    // finished again.
    if (!m_busy || m_requestId.isEmpty())
        return;
    m_requestId.clear();
    // Dropping the manager drops its transfer without a signal.
    delete m_network;
    m_network = nullptr;
    QFile::remove(m_zipPath);
    finish(Cancelled);
}

void KAppLauncher::finish(Outcome outcome, const QUrl& address, const QString& detail)
{
    if (m_progress) {
        // Must come before deleteLater: the destroyed handler set in showProgress would otherwise
        // run onCancelled on a launch that has already ended.
        m_progress->disconnect(this);
        m_progress->hide();
        m_progress->deleteLater();
    }
    if (m_network) {
        // Deferred because finish can run inside this manager's own requestFinished signal, where
        // a direct delete would destroy the sender.
        m_network->deleteLater();
        m_network = nullptr;
    }
    // Cleared before the message box opens, so a logout while the box is up finds no launch to
    // cancel.
    m_busy = false;
    QString text;
    switch (outcome) {
    // These two leave text empty, so the box below is skipped.
    case Opened:
    case Cancelled:
        break;
    case NotOpenable:
        text = tr("there is no runnable parameter for app, please check app info(url)");
        break;
    case NoWorkbook:
        text = tr("there is no workbook to open the app in, please open a workbook first");
        break;
    case DownloadFailed:
        text = tr("the app package could not be downloaded, msg=[%1]").arg(detail);
        break;
    case ChecksumMismatch:
        text = tr("the app package does not match its checksum and was not opened");
        break;
    case UnsafeEntry:
        text = tr("the app package holds a file outside its folder and was not opened");
        break;
    case NotAPackage:
        text = tr("the app package is damaged and was not opened");
        break;
    case TooLarge:
    case NoRoom:
        text = tr("the app package was not opened: %1").arg(detail);
        break;
    case CannotWrite:
        text = tr("the app package could not be written to the disk (%1)").arg(detail);
        break;
    }
    if (!text.isEmpty() && m_showMessages) {
        // The box can be destroyed with its parent while exec runs; the pointer then reads null
        // and the delete below does nothing.
        QPointer<KLiteConfirmDlg> box = new KLiteConfirmDlg(m_messageParent);
        box->setTitle(tr("Error"));
        box->setText(text);
        box->addButton(tr("Confirm"), 6, 1, false);
        box->exec();
        delete box.data();
    }
    // After the box: a receiver may delete the launcher (and close the chooser it holds
    // open), which must not happen inside the box's own event loop.
    emit finished(outcome, address);
}
