/*
 * Builds the two requests of the package chooser and wires the chooser to a launcher.
 * openAppChooser starts the session request at once and leaves the app information request with
 * the dialog for the later step. Each package picked gets a launcher of its own, which reports
 * through finished and is then deleted.
 */
#include "opensdk/launch/kappchooser.h"

#include "kapplication.h"
#include "kdomainmgr.h"
#include "kframeclientwidget.h"
#include "kmainwindow.h"
#include "opensdk/launch/kapplauncher.h"
#include "opensdk/launch/kapppackagechoice.h"
#include "opensdk/launch/kapppkgchoosedlg.h"
#include "opensdk/network/requestparam.h"
#include "opensdk/network/revavavanetworkmanager.h"

#include <QCoreApplication>

namespace opensdk
{

RequestParam appSessionRequest(const QString& host, const QString& appId)
{
    RequestParam param;
    param.type = AppSessionRequest;
    param.operation = KDownloadParams::OpGet;
    param.host = host;
    param.path = QStringLiteral("/app/session");
    param.params.insert(QStringLiteral("appid"), appId);
    param.needAuth = true; // carries the session cookie
    return param;
}

RequestParam appInfoRequest(const QString& host, const QString& appId)
{
    RequestParam param;
    param.type = AppInfoRequest;
    param.operation = KDownloadParams::OpGet;
    param.host = host;
    param.path = QStringLiteral("/app/info");
    param.params.insert(QStringLiteral("appid"), appId);
    // Options stay with the task rather than joining the request parameters, so the id can be read
    // from them when the reply arrives.
    param.options.insert(QStringLiteral("appid"), appId);
    return param;
}

KAppPkgChooseDlg* openAppChooser(const QString& appId, QWidget* parent,
                                 std::function<bool(const QUrl&)> opener)
{
    const QString id = appId.trimmed();
    KDomainMgr* domains = KCoreApplication::getDomainMgr();
    // Without a domain manager the host is empty, so one check below covers this case, an unknown
    // origin and a blank id.
    const QString host = domains ? domains->getDomainUrl(QStringLiteral("openmob")) : QString();
    if (id.isEmpty() || host.isEmpty())
        return nullptr;

    auto* dialog = new KAppPkgChooseDlg(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNetworkManager(new REvavAvaNetworkManager(dialog));
    dialog->setPrepareRequest(appInfoRequest(host, id));
    // The launcher goes when done; the chooser stays open meanwhile, showing its
    // download and unpacking, and closing it stops them.
    QObject::connect(
        dialog, &KAppPkgChooseDlg::notifyOpenApp, QCoreApplication::instance(),
        [parent = QPointer<QWidget>(parent), chooser = QPointer<KAppPkgChooseDlg>(dialog),
         opener = std::move(opener)](AppLaunchInfo info, QVariantMap args) {
            // Owned by the application, not by the dialog. Parent and chooser are held as
            // QPointers because either may be gone when this runs.
            auto* launcher = new KAppLauncher(QCoreApplication::instance());
            launcher->setOpener(opener);
            launcher->setMessageParent(parent);
            if (chooser) {
                launcher->setProgressHost(chooser->clientWidget());
                chooser->holdOpenWhile(launcher);
            }
            // Must come before onOpenApp, which can finish before it returns: a plain web address
            // is opened or refused on the spot. deleteLater lets that call end first.
            QObject::connect(launcher, &KAppLauncher::finished, launcher, &QObject::deleteLater);
            launcher->onOpenApp(info, args);
        });
    dialog->show();
    rememberChooser(dialog);
    dialog->start(appSessionRequest(host, id));
    return dialog;
}

} // namespace opensdk
