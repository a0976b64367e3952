/*
 * Runs the package chooser from request to launch. start() sends the session request; its reply
 * reaches onRequestFinished(), which puts the cookie into the prepared request and sends that, and
 * the second reply fills m_launchInfos and m_runArgs before the list page is shown. A pick in the
 * list comes back through onRunApp(), which checks it and emits notifyOpenApp(). The network
 * manager must be set before start(), the prepared request before the session reply. m_launched
 * lets one package through, and m_closing marks a close under way.
 */
#include "opensdk/launch/kapppkgchoosedlg.h"

#include "kliteboxshadow.h"
#include "kliteconfirmdlg.h"
#include "klitestyle.h"
#include "opensdk/auth/kauthaccount.h"
#include "opensdk/launch/kapppkgchoosedlgclient.h"
#include "opensdk/network/revavavanetworkmanager.h"

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

KAppPkgChooseDlg::KAppPkgChooseDlg(QWidget* parent) : KFrameWindow(parent, WindowType_Dialog)
{
    opensdk::registerAppLaunchInfoType();
    setWindowTitle(tr("Choose App Package"));
    opensdk::connectLoginInfoChanged(this, SLOT(onLoginStatusChanged()));
}

KAppPkgChooseDlg::~KAppPkgChooseDlg() = default;

// Null is allowed and leaves the chooser without a manager, so start() fails. The old manager is
// cut off first, so that its late replies no longer reach this dialog.
void KAppPkgChooseDlg::setNetworkManager(REvavAvaNetworkManager* manager)
{
    if (m_networkManager)
        disconnect(m_networkManager, nullptr, this, nullptr);
    m_networkManager = manager;
    if (manager)
        connect(manager, SIGNAL(requestFinished(opensdk::RequestTask)), this,
                SLOT(onRequestFinished(opensdk::RequestTask)), Qt::UniqueConnection);
}

bool KAppPkgChooseDlg::start(const opensdk::RequestParam& sessionRequest)
{
    if (m_networkManager && !m_networkManager->request(sessionRequest).isEmpty())
        return true;
    showError(tr("network error, msg=[%1]").arg(tr("the request could not be sent")));
    return false;
}

KAppPkgChooseDlgClient* KAppPkgChooseDlg::chooserClient() const
{
    return qobject_cast<KAppPkgChooseDlgClient*>(clientWidget());
}

void KAppPkgChooseDlg::beforeInitUi()
{
    setClientSize(KLiteStyle::dpiScaledSize(420, 480));
    setShadow(new KLiteBoxShadow(this, 0, KLiteStyle::dpiScaled(8), KLiteStyle::dpiScaled(25),
                                 QColor(0, 0, 0, 51), 0),
              true);
}

KFrameClientWidget* KAppPkgChooseDlg::createClientWidget()
{
    auto* client = new KAppPkgChooseDlgClient(this, this);
    connect(client, SIGNAL(runApp(opensdk::AppLaunchInfo)), this,
            SLOT(onRunApp(opensdk::AppLaunchInfo)), Qt::UniqueConnection);
    // Until a reply came, the loading page.
    client->stack()->setCurrentIndex(KAppPkgChooseDlgClient::LoadingPage);
    return client;
}

void KAppPkgChooseDlg::showError(const QString& text)
{
    KAppPkgChooseDlgClient* client = chooserClient();
    if (!client)
        return;
    client->errorLabel()->setText(text);
    if (client->stack()->count() > 2)
        client->stack()->setCurrentIndex(KAppPkgChooseDlgClient::MessagePage);
    client->refresh();
}

void KAppPkgChooseDlg::onRequestFinished(opensdk::RequestTask task)
{
    if (task.type == opensdk::AppSessionRequest && task.error.errorCode == 0 && task.downloadTask &&
        m_networkManager) {
        QString cookie;
        const auto headers = task.downloadTask->response().rawHeaders;
        for (const auto& header : headers) {
            if (QString::fromLatin1(header.first)
                    .compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0) {
                // Both values go in with one arg() call, so a percent sign in the session id is
                // not taken for a marker. Session id abc and header t=1 give qel_sid=abc;t=1.
                cookie = QStringLiteral("qel_sid=%1;%2")
                             .arg(opensdk::currentLoginInfo().sessionId,
                                  QString::fromUtf8(header.second));
                break;
            }
        }
        m_prepareRequest.headers.insert(QStringLiteral("Cookie"), cookie);
        if (m_networkManager->request(m_prepareRequest).isEmpty())
            showError(tr("network error, msg=[%1]").arg(tr("the request could not be sent")));
        return;
    }
    if (task.type == opensdk::AppInfoRequest && task.error.errorCode == 0) {
        const QVariantMap result = task.response.value(QStringLiteral("result")).toMap();
        // Stored before showPage(), whose refresh reads the records back through launchInfos().
        m_launchInfos = opensdk::parseAppLaunchInfos(result);
        m_runArgs = task.options;
        if (KAppPkgChooseDlgClient* client = chooserClient())
            client->showPage(KAppPkgChooseDlgClient::ListPage);
        return;
    }
    showError(tr("network error, msg=[%1]").arg(task.error.errorMsg));
}

void KAppPkgChooseDlg::showLaunchError(const QString& text)
{
    // exec() runs an event loop of its own, in which this dialog can be destroyed and take its
    // child box along. The QPointer is then null, and deleting null does nothing.
    QPointer<KLiteConfirmDlg> box = new KLiteConfirmDlg(this);
    box->setIcon(QIcon());
    box->setTitle(tr("Error"));
    box->setText(text);
    box->addButton(tr("Confirm"), 6, 1, false);
    box->exec();
    delete box.data();
}

void KAppPkgChooseDlg::holdOpenWhile(QObject* work)
{
    if (!work)
        return;
    m_heldBy = work;
    connect(work, &QObject::destroyed, this, [this] {
        if (!m_closing) {
            m_closing = true;
            close();
        }
    });
}

void KAppPkgChooseDlg::onRunApp(opensdk::AppLaunchInfo info)
{
    if (m_closing || m_launched)
        return;
    if (!info.supported) {
        showLaunchError(
            tr("the version of client is lower than this app required, please upgrade client"));
        return;
    }
    // A url alone is enough; without one both fullPkg and md5 are needed, so a package with
    // fullPkg but no md5 is refused. A refusal leaves m_launched false, and another package can be
    // picked.
    if (info.url.isEmpty() && (info.fullPkg.isEmpty() || info.md5.isEmpty())) {
        showLaunchError(tr("there is no runnable parameter for app, please check app info(url)"));
        return;
    }
    QVariantMap runArgs = m_runArgs;
    runArgs.insert(QStringLiteral("appRunMode"), 1);
    // Set before the signal, since a receiver may run an event loop in which another click
    // arrives.
    m_launched = true;
    emit notifyOpenApp(info, runArgs);
    // Read after the emit: a directly connected receiver has run by now and may have called
    // holdOpenWhile().
    if (m_heldBy)
        return; // closes when that work is done
    m_closing = true;
    close();
}

void KAppPkgChooseDlg::onLoginStatusChanged()
{
    if (opensdk::currentLoginInfo().loginType != 1 && !m_closing) {
        m_closing = true;
        close();
    }
}
