#pragma once
// Opens the package the chooser handed on: a page address goes straight into the active
// workbook's task pane; a full package is downloaded into the user's cache folder,
// checked against the platform's MD5, unpacked (off the GUI thread, within bounds) and
// its index.html opened there. The run arguments travel as the address's query. A
// package that fails a check opens nothing: a box says why.

#include "opensdk/launch/applaunchinfo.h"
#include "opensdk/launch/kpackageunpacker.h"
#include "opensdk/network/requestparam.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

class KAppLaunchProgress;
class QWidget;
class REvavAvaNetworkManager;

class KAppLauncher : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KAppLauncher)

public:
    enum Outcome {
        Opened,
        NotOpenable,    // no usable address
        NoWorkbook,     // nowhere to open it
        DownloadFailed, // transfer error or a download cut short
        ChecksumMismatch,
        UnsafeEntry, // an entry is absolute or climbs out of the package folder
        NotAPackage, // not a zip, or no index.html in it
        Cancelled,   // the user stopped the download or the unpacking, or signed out
        TooLarge,    // beyond the unpacking bounds (entries, bytes, compression ratio)
        NoRoom,      // the disk has not the room for it
        CannotWrite, // the package folder could not be written
    };
    Q_ENUM(Outcome)

    // Opens an address; false when there was nowhere to open it.
    using Opener = std::function<bool(const QUrl&)>;

    explicit KAppLauncher(QObject* parent = nullptr);
    ~KAppLauncher() override;

    // Where the package opens (its owner hands the task panes in); without one nothing
    // opens and the launch ends as NoWorkbook.
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // Whether to tell the user with a box when a launch fails (off for batch runs).
    void setShowMessages(bool show) { m_showMessages = show; }
    void setMessageParent(QWidget* parent) { m_messageParent = parent; }

    // Where full packages are kept: <cache>/tmplhost/apps.
    static QString cacheFolder();
    // The address a package unpacked in folder opens at (its index.html).
    static QUrl packageAddress(const QString& folder);
    // The address with the run arguments added to its query.
    static QUrl addressWithRunArgs(const QUrl& address, const QVariantMap& runArgs);
    // Where the progress shows: laid over host (the chooser's content), whose going away
    // stops the launch. Without a host, a small window over the message parent.
    void setProgressHost(QWidget* host) { m_progressHost = host; }
    void setUnpackLimits(const KUnpackLimits& limits) { m_limits = limits; }
    // Unpacks zipFile into folder (made afresh) on the calling thread, within the default
    // bounds; every entry is checked before anything is written. Opened on success.
    static Outcome unpackPackage(const QString& zipFile, const QString& folder);

    bool isBusy() const { return m_busy; }

public slots:
    void onOpenApp(opensdk::AppLaunchInfo info, QVariantMap runArgs);

signals:
    // Once per launch, whatever its end, after any box that says why; address is what was
    // opened (empty unless Opened).
    void finished(KAppLauncher::Outcome outcome, QUrl address);
    // The package was downloaded; its checking and unpacking start right after.
    void unpacking();

private slots:
    void onRequestFinished(opensdk::RequestTask task);
    void onLoginStatusChanged();
    void onCancelled();
    void onUnpacked();

private:
    void startDownload();
    void startUnpack();
    void showProgress();
    static Outcome outcomeOf(KPackageUnpacker::Result result);
    void open(const QUrl& address);
    void finish(Outcome outcome, const QUrl& address = QUrl(), const QString& detail = QString());

    Opener m_opener;
    bool m_showMessages = true;
    bool m_busy = false;
    QPointer<QWidget> m_messageParent;
    opensdk::AppLaunchInfo m_info;
    QVariantMap m_runArgs;
    QString m_zipPath;
    QString m_requestId;
    REvavAvaNetworkManager* m_network = nullptr;
    QPointer<QWidget> m_progressHost;
    QPointer<KAppLaunchProgress> m_progress;
    KUnpackLimits m_limits;
    struct Unpacking;
    std::unique_ptr<Unpacking> m_unpacking; // while the package is unpacked
};

Q_DECLARE_METATYPE(KAppLauncher::Outcome)
