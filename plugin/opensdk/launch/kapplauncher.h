#pragma once
// Opens the package the chooser handed on: a page address goes straight into the active
// workbook's task pane; a full package is downloaded into the user's cache folder,
// checked against the platform's MD5, unpacked and its index.html opened there. The run
// arguments travel as the address's query. A package that fails a check opens nothing:
// a box says why.

#include "opensdk/launch/applaunchinfo.h"
#include "opensdk/network/requestparam.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <functional>

class QProgressDialog;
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
        Cancelled,   // the user stopped the download or signed out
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
    // Unpacks zipFile into folder (made afresh); every entry is checked before anything is
    // written. Returns Opened on success.
    static Outcome unpackPackage(const QString& zipFile, const QString& folder);

    bool isBusy() const { return m_busy; }

public slots:
    void onOpenApp(opensdk::AppLaunchInfo info, QVariantMap runArgs);

signals:
    // Once per launch, whatever its end; address is what was opened (empty unless Opened).
    void finished(KAppLauncher::Outcome outcome, QUrl address);

private slots:
    void onRequestFinished(opensdk::RequestTask task);
    void onLoginStatusChanged();
    void onCancelled();

private:
    void startDownload();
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
    QPointer<QProgressDialog> m_progress;
};

Q_DECLARE_METATYPE(KAppLauncher::Outcome)
