/*
 * Answers page calls about login, profile and client, and screens the addresses that pages want
 * opened. A profile request runs in stages: the callback is stored, login and grant are checked, a
 * login code is requested, and the callback waits in m_pending under the request id until
 * onRequestFinished() takes it out and answers. Whoever holds the callback at a given moment owes
 * it one answer or one release, so every early exit has to settle it.
 */
#include "kauthapiimpl.h"

#include "core/kdocumentmanager.h"
#include "core/kinstallinfo.h"
#include "core/kpagearguments.h"
#include "kaccountservice.h"
#include "kapplication.h"
#include "kcoredocument.h"
#include "klocalpackagescheme.h"
#include "kmainwindow.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "opensdk/network/revavavanetworkmanager.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace tmplhost
{

namespace
{

QString compact(const QJsonObject& object)
{
    // Keys come out in ascending order, as pages are used to.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

KAuthApiImpl::KAuthApiImpl(QObject* parent, TaskPaneOpener openTaskPane)
    : QObject(parent), m_openTaskPane(std::move(openTaskPane))
{
    m_authManager = new REvavAvaAuthManager(this, KxApplication::currentMainWindow(), appKey(),
                                            tr("Dadu Verudevoz"));
}

KAuthApiImpl::~KAuthApiImpl()
{
    // The table is emptied before the releases, so code that runs as a result of a release finds
    // no entry whose reference is already given up.
    const auto callbacks = m_pending.values();
    m_pending.clear();
    for (IKJsCallback* cb : callbacks)
        cb->Release();
}

KAccountService* KAuthApiImpl::accountService()
{
    KxApplication* app = KxApplication::instance();
    return app ? app->accountService() : nullptr;
}

QString KAuthApiImpl::systemInfoAnswer()
{
    const QJsonObject data{
        {QStringLiteral("platform"), QStringLiteral("PC")},
        {QStringLiteral("channel"), installChannel()},
        {QStringLiteral("version"), appVersion()},
        {QStringLiteral("deviceKey"), deviceKey()},
        {QStringLiteral("theme"), isDarkSkin() ? QStringLiteral("dark") : QStringLiteral("light")},
    };
    // Whatever the order of the list above, the text reads
    // {"code":0,"data":{"channel":..,"deviceKey":..,"platform":"PC","theme":..,"version":..}}.
    return compact(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("data"), data}});
}

QString KAuthApiImpl::userAnswer(const AccountUserRecord& user, const QString& loginCode)
{
    const QJsonObject info{
        {QStringLiteral("nickname"), user.nickname},
        {QStringLiteral("gender"), user.gender},
        {QStringLiteral("picUrl"), user.picUrl},
    };
    return compact(
        QJsonObject{{QStringLiteral("login_code"), loginCode}, {QStringLiteral("userInfo"), info}});
}

QString KAuthApiImpl::emptyUserAnswer()
{
    // Has the same keys as a real answer, so a page can read login_code and userInfo without first
    // testing whether they exist.
    return userAnswer(AccountUserRecord(), QString());
}

bool KAuthApiImpl::isLogin() const
{
    KAccountService* account = accountService();
    if (!account)
        return false;
    AccountUserRecord user;
    account->getUserRecord(&user);
    return user.isLogin;
}

bool KAuthApiImpl::login()
{
    KAccountService* account = accountService();
    if (account)
        account->login(0, QString(), QString());
    // True says that the host's login was called, not that the user is now logged in; isLogin()
    // tells that.
    return account;
}

void KAuthApiImpl::getSystemInfo(const VARIANT* callback)
{
    IKJsCallback* slot = nullptr;
    storeCallback(slot, callback);
    answerCallback(slot, systemInfoAnswer());
}

bool KAuthApiImpl::isOpenableWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The host is tested besides the scheme: "http:page" has the right scheme but no host, and is
    // turned down.
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool KAuthApiImpl::isTaskPaneUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return false;
    if (scheme == QLatin1String("file"))
        return !url.path().isEmpty();
    // A served folder's page (a local page's, a package's): KOpenJSApi keeps it to the
    // calling page's own folder.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            KLocalPackageScheme::isServedScheme(scheme)) &&
           !url.host().isEmpty();
}

void KAuthApiImpl::openWebUrl(const QString& address)
{
    const QUrl url(address, QUrl::TolerantMode);
    // Refused addresses are dropped without an answer, like other bad page calls.
    if (isOpenableWebUrl(url))
        QDesktopServices::openUrl(url);
}

namespace
{

// Why a page's address is not one of schemes (with a host for http and https, a path for
// file); empty when it is.
QString addressProblem(const QString& address, const QStringList& schemes)
{
    const QString shown = u'"' + address.left(200) + u'"';
    if (address.trimmed().isEmpty())
        return QStringLiteral("the address is empty");
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return shown + QStringLiteral(" is not a valid address");
    const QString scheme = url.scheme().toLower();
    // "page.html" parses as a valid URL with an empty scheme, so the validity test above lets it
    // through and it is caught here.
    if (scheme.isEmpty())
        return shown + QStringLiteral(" is a relative address: give the whole address "
                                      "(new URL(address, location.href).href)");
    // The last scheme is set off by "or" and the others by commas: for http and https, an ftp
    // address gives "only http or https addresses open here, not ftp:". The list must not be
    // empty, since last() needs an entry.
    if (!schemes.contains(scheme))
        return QStringLiteral("only %1 or %2 addresses open here, not %3:")
            .arg(schemes.mid(0, schemes.size() - 1).join(QStringLiteral(", ")), schemes.last(),
                 scheme);
    if (scheme == QLatin1String("file"))
        return url.path().isEmpty() ? shown + QStringLiteral(" names no file") : QString();
    return url.host().isEmpty() ? shown + QStringLiteral(" names no host") : QString();
}

} // namespace

QString KAuthApiImpl::webUrlProblem(const QString& address)
{
    return addressProblem(address, {QStringLiteral("http"), QStringLiteral("https")});
}

QString KAuthApiImpl::taskPaneUrlProblem(const QString& address)
{
    return addressProblem(address,
                          {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                           QLatin1String(KLocalPackageScheme::localSchemeName()),
                           QLatin1String(KLocalPackageScheme::schemeName())});
}

QString KAuthApiImpl::createTaskPane(const QString& address)
{
    // isTaskPaneUrl() decides and taskPaneUrlProblem() only explains. They check served schemes by
    // different means, isServedScheme() and a fixed list, so the explanation may be empty for a
    // refused address. A general reason then stands in, because an empty return tells the caller
    // that the pane opened.
    if (address.isEmpty() || !isTaskPaneUrl(QUrl(address, QUrl::TolerantMode))) {
        const QString why = taskPaneUrlProblem(address);
        return why.isEmpty() ? QStringLiteral("the address is refused") : why;
    }
    if (!m_openTaskPane || !m_openTaskPane(address))
        return QStringLiteral("no workbook is open (a task pane belongs to the active workbook)");
    return QString();
}

bool KAuthApiImpl::canReadUserInfo()
{
    KxMainWindow* window = KxApplication::currentMainWindow();
    QWidget* parent = window ? window->pluginParentWidget() : nullptr;
    // Without a window and a parent widget there is nothing to show the confirm dialog on, so the
    // answer is no and the user is not asked.
    if (!window || !parent || !m_authManager)
        return false;
    return m_authManager->requestAuth(QStringLiteral("getUserInfo"), parent, false);
}

void KAuthApiImpl::getUserInfoAsync(const VARIANT* callback)
{
    IKJsCallback* slot = nullptr;
    storeCallback(slot, callback);
    // With no callback stored nobody could receive the answer, so neither the dialog nor the
    // request is started.
    if (!slot)
        return;
    KAccountService* account = accountService();
    if (!account) {
        answerCallback(slot, emptyUserAnswer());
        return;
    }
    AccountUserRecord user;
    account->getUserRecord(&user);
    // The confirm dialog may run here; the call keeps its own callback meanwhile.
    QPointer<KAuthApiImpl> self(this);
    // The login state is tested first, so a logged-out user is not asked for a grant. The result
    // goes into a local because this object may be destroyed before canReadUserInfo() returns; no
    // member may be used until self has been tested.
    const bool granted = user.isLogin && canReadUserInfo();
    if (!self) { // gone with the plug-in while the dialog ran
        slot->Release();
        return;
    }
    if (granted)
        requestLoginCode(slot);
    else
        answerCallback(slot, emptyUserAnswer());
}

// Takes the callback over from the caller: it is answered here when the request could not be sent,
// otherwise its reference moves into m_pending.
void KAuthApiImpl::requestLoginCode(IKJsCallback*& callback)
{
    // Made on the first request and connected just once; connecting for each request would run
    // onRequestFinished() several times for one result.
    if (!m_networkManager) {
        m_networkManager = new REvavAvaNetworkManager(this);
        connect(m_networkManager, SIGNAL(requestFinished(opensdk::RequestTask)), this,
                SLOT(onRequestFinished(opensdk::RequestTask)));
    }
    opensdk::RequestParam param;
    param.type = opensdk::LoginCodeRequest;
    param.params.insert(QStringLiteral("appid"), appKey());
    const QString id = m_networkManager->request(param);
    if (id.isEmpty()) {
        // Not sent: the profile still goes out, without a code.
        AccountUserRecord user;
        if (KAccountService* account = accountService())
            account->getUserRecord(&user);
        answerCallback(callback, userAnswer(user, QString()));
        return;
    }
    // The table now holds the reference. Clearing the caller's pointer keeps the same callback
    // from being answered or released a second time.
    m_pending.insert(id, callback);
    callback = nullptr;
}

void KAuthApiImpl::onRequestFinished(const opensdk::RequestTask& task)
{
    if (task.type != opensdk::LoginCodeRequest)
        return;
    // take() also removes the entry, so a repeated signal for this id, or one for an id that was
    // not stored here, yields null and ends below.
    IKJsCallback* callback = m_pending.take(task.id);
    if (!callback)
        return;
    QString code;
    // The code is used only when the request had no error and "result" is absent or 0. With
    // errorCode 0 and a result of 5, code stays empty and the page still gets the profile, with an
    // empty login_code.
    if (task.error.errorCode == 0) {
        const QVariant result = task.response.value(QStringLiteral("result"));
        if (!result.isValid() || result.toLongLong() == 0)
            code = task.response.value(QStringLiteral("code")).toString();
    }
    KAccountService* account = accountService();
    if (!account) {
        answerCallback(callback, emptyUserAnswer());
        return;
    }
    // The record is read again and not carried over from the request, since the user may have
    // logged out or changed while it ran.
    AccountUserRecord user;
    account->getUserRecord(&user);
    answerCallback(callback, userAnswer(user, code));
}

} // namespace tmplhost
