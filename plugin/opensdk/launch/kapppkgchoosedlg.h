#pragma once
// The package chooser of an add-in app: asks the platform for the app's packages (after
// a session step whose cookie the app-information request carries), shows them by run
// mode, checks the one the user picks and hands it on with notifyOpenApp.

#include "kframewindow.h"
#include "opensdk/launch/applaunchinfo.h"
#include "opensdk/network/requestparam.h"
#include "opensdk/network/revavavanetworkmanager.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

class KAppPkgChooseDlgClient;

class KAppPkgChooseDlg : public KFrameWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(KAppPkgChooseDlg)

public:
    explicit KAppPkgChooseDlg(QWidget* parent = nullptr);
    ~KAppPkgChooseDlg() override;

    // The manager the requests go through; its requestFinished reaches onRequestFinished.
    void setNetworkManager(REvavAvaNetworkManager* manager);
    REvavAvaNetworkManager* networkManager() const { return m_networkManager; }
    // The app-information request, sent once the session step has given its cookie.
    void setPrepareRequest(const opensdk::RequestParam& param) { m_prepareRequest = param; }
    opensdk::RequestParam prepareRequest() const { return m_prepareRequest; }
    // Sends the session step; false when the manager refused it (the message page says so).
    bool start(const opensdk::RequestParam& sessionRequest);

    QList<opensdk::AppLaunchInfo> launchInfos() const { return m_launchInfos; }
    QVariantMap runArgs() const { return m_runArgs; }
    KAppPkgChooseDlgClient* chooserClient() const;
    // For a receiver of notifyOpenApp that goes on working (a package to download and
    // unpack), called from its slot: the chooser stays open, showing that work, until
    // work is destroyed, and closes then. Closing it meanwhile is the work's to hear.
    void holdOpenWhile(QObject* work);

signals:
    void notifyOpenApp(opensdk::AppLaunchInfo info, QVariantMap runArgs);

protected slots:
    void onRunApp(opensdk::AppLaunchInfo info);
    void onRequestFinished(opensdk::RequestTask task);
    void onLoginStatusChanged();

protected:
    void beforeInitUi() override;
    KFrameClientWidget* createClientWidget() override;

private:
    void showError(const QString& text);
    void showLaunchError(const QString& text);

    QPointer<REvavAvaNetworkManager> m_networkManager;
    opensdk::RequestParam m_prepareRequest;
    QVariantMap m_runArgs;
    QList<opensdk::AppLaunchInfo> m_launchInfos;
    bool m_closing = false;
    bool m_launched = false;    // a package was handed on: no second one
    QPointer<QObject> m_heldBy; // the launch the chooser stays open for
};
