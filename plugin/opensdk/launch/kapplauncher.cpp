#include "opensdk/launch/kapplauncher.h"

#include "kapplication.h"
#include "kcoredocument.h"
#include "kliteconfirmdlg.h"
#include "kmainwindow.h"
#include "opensdk/auth/kauthaccount.h"
#include "opensdk/network/revavavanetworkmanager.h"
#ifdef TMPLHOST_LAUNCH_PACKAGE_SCHEME
#include "klocalpackagescheme.h"
#endif

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QUuid>

#include <quazip.h>
#include <quazipfile.h>

namespace
{

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// An entry name that stays inside the folder it is unpacked into.
bool isSafeEntryName(const QString& name)
{
    if (name.isEmpty())
        return false;
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (path.startsWith(QLatin1Char('/')) || drive.match(path).hasMatch())
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

QString fileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

KAppLauncher::KAppLauncher(QObject* parent) : QObject(parent)
{
    opensdk::registerAppLaunchInfoType();
    qRegisterMetaType<KAppLauncher::Outcome>("KAppLauncher::Outcome");
    opensdk::connectLoginInfoChanged(this, SLOT(onLoginStatusChanged()));
}

KAppLauncher::~KAppLauncher()
{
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
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

KAppLauncher::Outcome KAppLauncher::unpackPackage(const QString& zipFile, const QString& folder)
{
    QuaZip zip(zipFile);
    if (!zip.open(QuaZip::mdUnzip))
        return NotAPackage;
    const QStringList names = zip.getFileNameList();
    if (zip.getZipError() != UNZ_OK)
        return NotAPackage;
    // Every name first: a package with one bad entry is not unpacked at all.
    bool hasIndex = false;
    for (const QString& name : names) {
        if (!isSafeEntryName(name))
            return UnsafeEntry;
        if (name == QLatin1String("index.html"))
            hasIndex = true;
    }
    if (!hasIndex)
        return NotAPackage;

    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return NotAPackage;
    const QString root = QDir(folder).canonicalPath();
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QString name = zip.getCurrentFileName();
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
        if (!target.startsWith(root + QLatin1Char('/')))
            return UnsafeEntry;
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly))
            return NotAPackage;
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            return NotAPackage;
        char buffer[65536];
        qint64 n = 0;
        while ((n = entry.read(buffer, sizeof(buffer))) > 0)
            out.write(buffer, n);
        const bool intact = n == 0 && entry.getZipError() == UNZ_OK;
        entry.close();
        if (!intact || entry.getZipError() != UNZ_OK || !out.commit())
            return NotAPackage;
    }
    return Opened;
}

void KAppLauncher::onOpenApp(opensdk::AppLaunchInfo info, QVariantMap runArgs)
{
    if (m_busy)
        return;
    m_busy = true;
    m_info = info;
    m_runArgs = runArgs;
    if (!info.url.isEmpty()) {
        const QUrl address(info.url, QUrl::StrictMode);
        if (!isWebAddress(address)) {
            finish(NotOpenable);
            return;
        }
        open(addressWithRunArgs(address, runArgs));
        return;
    }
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
    if (m_requestId.isEmpty()) {
        finish(DownloadFailed, QUrl(), tr("the request could not be sent"));
        return;
    }
    if (m_showMessages) {
        m_progress = new QProgressDialog(tr("Downloading the app package..."), tr("Cancel"), 0, 0,
                                         m_messageParent);
        m_progress->setWindowTitle(tr("Add-in app"));
        m_progress->setAttribute(Qt::WA_DeleteOnClose, false);
        m_progress->setMinimumDuration(0);
        connect(m_progress, &QProgressDialog::canceled, this, &KAppLauncher::onCancelled);
        m_progress->show();
    }
}

void KAppLauncher::onRequestFinished(opensdk::RequestTask task)
{
    if (task.id != m_requestId)
        return;
    m_requestId.clear();
    if (task.error.errorCode != 0) {
        QFile::remove(m_zipPath);
        finish(DownloadFailed, QUrl(), task.error.errorMsg);
        return;
    }
    const QString md5 = fileMd5(m_zipPath);
    if (md5.isEmpty() || md5.compare(m_info.md5.trimmed(), Qt::CaseInsensitive) != 0) {
        QFile::remove(m_zipPath);
        finish(ChecksumMismatch);
        return;
    }
    const QString folder = cacheFolder() + QLatin1Char('/') + md5.toLower();
    const Outcome unpacked = unpackPackage(m_zipPath, folder);
    QFile::remove(m_zipPath);
    if (unpacked != Opened) {
        QDir(folder).removeRecursively();
        finish(unpacked);
        return;
    }
    open(addressWithRunArgs(packageAddress(folder), m_runArgs));
}

void KAppLauncher::open(const QUrl& address)
{
    if (m_opener && m_opener(address))
        finish(Opened, address);
    else
        finish(NoWorkbook);
}

void KAppLauncher::onLoginStatusChanged()
{
    if (m_busy && !m_requestId.isEmpty() && opensdk::currentLoginInfo().loginType != 1)
        onCancelled();
}

void KAppLauncher::onCancelled()
{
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
        m_progress->disconnect(this);
        m_progress->hide();
        m_progress->deleteLater();
    }
    if (m_network) {
        m_network->deleteLater();
        m_network = nullptr;
    }
    m_busy = false;
    QString text;
    switch (outcome) {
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
    }
    emit finished(outcome, address);
    if (!text.isEmpty() && m_showMessages) {
        QPointer<KLiteConfirmDlg> box = new KLiteConfirmDlg(m_messageParent);
        box->setTitle(tr("Error"));
        box->setText(text);
        box->addButton(tr("Confirm"), 6, 1, false);
        box->exec();
        delete box.data();
    }
}
