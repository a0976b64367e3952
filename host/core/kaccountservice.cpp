/*
 * Signs the user in and out against the account service and keeps the result in the account object
 * the SDK hands out. A sign-in is asynchronous: signIn posts the credentials as a download task,
 * the reply fills the account and the settings file, and signInFinished reports the outcome. The
 * account's own change signal then drives loginStatusChanged, so local sign-ins and logouts take
 * the same path to listeners. The picture is fetched afterwards and added to the account if the
 * user is still the same. The account pointer may be null, and the methods check it before use.
 */
#include "kaccountservice.h"

#include "kaccountsdk.h"
#include "kapplication.h"
#include "kdomainmgr.h"
#include "kdownloadmgr.h"
#include "kdownloadparams.h"
#include "kdownloadtask.h"
#include "khostconfig.h"
#include "khttpheadervalue.h"
#include "koutsideimage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

namespace
{

const char kClient[] = "revavava";
const char kIni[] = "sheetapp.ini";

// Held in a function-local static, so a handler can be set before a service object exists and
// stays set when one is destroyed.
KAccountService::LoginHandler& loginHandler()
{
    static KAccountService::LoginHandler handler;
    return handler;
}

// The service's own words for a refusal, or the transport's; never the body itself.
QString failureText(const KDownloadErrorInfo& error, const QJsonObject& answer)
{
    // The service's message wins even when the transfer failed: an error status with {"msg":"Wrong
    // password"} gives "Wrong password", not the transport's text.
    const QString msg = answer.value(QStringLiteral("msg")).toString();
    if (!msg.isEmpty())
        return msg;
    // A reply that arrived well but lacks a needed field has NoError here and falls through to the
    // general sentence.
    if (error.errorCode != KDownloadErrorInfo::NoError && !error.errorMsg.isEmpty())
        return error.errorMsg;
    return KAccountService::tr("The sign-in service gave no usable answer.");
}

} // namespace

KAccountService* KxApplication::accountService()
{
    // One per application object, its child.
    static QPointer<KAccountService> service;
    // The guarded pointer turns null when the application object deletes its child, so a later
    // call creates a new service instead of returning a dangling one.
    if (!service)
        service = new KAccountService(this);
    return service;
}

KAccountService::KAccountService(QObject* parent) : QObject(parent)
{
    if (auto* sdk = kacctoutsdk::KAccountSdkProxy::instance())
        m_account = sdk->getAccount(QLatin1String(kClient));
    if (m_account)
        connect(m_account, &kacctoutsdk::KAccount::loginInfoChanged, this,
                &KAccountService::onAccountChanged);
}

// Transfers still running go with their tasks, our children, without a signal.
KAccountService::~KAccountService() = default;

KAccountService* KAccountService::instance()
{
    KxApplication* app = KxApplication::instance();
    // Null before the application object exists and after it is gone; callers must check.
    return app ? app->accountService() : nullptr;
}

void KAccountService::setLoginHandler(LoginHandler handler)
{
    loginHandler() = std::move(handler);
}

void KAccountService::getUserRecord(AccountUserRecord* record) const
{
    // The record is reset before the login check, so a signed-out caller gets default values and
    // nothing left from an earlier call.
    if (!record)
        return;
    *record = AccountUserRecord();
    if (!m_account || !m_account->isLogin())
        return;
    const kacctoutsdk::KUserInfo user = m_account->userInfo();
    record->isLogin = true;
    record->userId = m_account->userId();
    record->nickname = user.displayName;
    record->gender = user.gender;
    record->picUrl = user.avatarUrl;
}

void KAccountService::login(int mode, const QString& source, const QString& extra)
{
    // Without a handler the request is dropped silently; no signal tells the caller.
    if (const LoginHandler& handler = loginHandler())
        handler(mode, source, extra);
}

QString KAccountService::signInServiceUrl()
{
    KDomainMgr* domains = KDomainMgr::instance();
    return domains ? domains->getDomainUrl(QStringLiteral("account")) : QString();
}

// Gives a running task owned by this service, or null when nothing was started. The caller
// connects to its signals and must delete it when it ends; the parent only cleans up what is left
// at destruction.
KDownloadTask* KAccountService::send(const QString& url, int operation, const QByteArray& body,
                                     const QString& cookie, qint64 maxBody)
{
    // The download manager follows redirects within the origin only, so the password and
    // the session cookie never reach another server; its bodies are bounded as they come.
    KDownloadMgr* mgr = KDownloadMgr::defaultInstance();
    if (!mgr)
        return nullptr;
    KDownloadParams params;
    params.setUrl(url).setOperation(operation).setCookie(cookie).setMaxBodySize(maxBody);
    if (operation != KDownloadParams::OpGet) {
        params.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        params.setUploadData(body);
    }
    const TASKID id = mgr->createTask(params);
    if (id == KDOWNLOAD_INVALID_TASKID)
        return nullptr;
    auto* task = new KDownloadTask(this);
    // The task must be attached to its transfer before it runs. On failure it is deleted directly,
    // as no one else has seen it yet.
    if (!task->attach(id, mgr) || !task->run()) {
        delete task;
        return nullptr;
    }
    return task;
}

void KAccountService::signIn(const QString& userId, const QString& password, bool remember)
{
    // A new attempt replaces the one in flight, so two replies can't compete over the account.
    // Deleting null is harmless when none is running.
    delete m_signIn.data(); // its transfer stops without a signal
    const QString base = signInServiceUrl();
    const QUrl url(base);
    // The scheme test also refuses an address written without one: "host/path" parses as a valid
    // relative URL with an empty scheme.
    const QString scheme = url.scheme().toLower();
    if (base.isEmpty() || !url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        emit signInFinished(false, tr("No sign-in service is configured (sheetapp.ini, "
                                      "domains/account)."));
        return;
    }
    // Only the user id is trimmed: " ann " is sent as "ann", while spaces in a password count and
    // go out unchanged.
    if (userId.trimmed().isEmpty() || password.isEmpty()) {
        emit signInFinished(false, tr("Enter your user id and password."));
        return;
    }
    // Kept in a member because the choice is needed only when the reply comes, long after this
    // call has returned.
    m_remember = remember;
    const QJsonObject body{{QStringLiteral("userid"), userId.trimmed()},
                           {QStringLiteral("password"), password}};
    KDownloadTask* task =
        send(base + QStringLiteral("/account/v1/signin"), KDownloadParams::OpPost,
             QJsonDocument(body).toJson(QJsonDocument::Compact), QString(), kMaxAnswerBytes);
    if (!task) {
        emit signInFinished(false, tr("The sign-in service gave no usable answer."));
        return;
    }
    m_signIn = task;
    connect(task, &KDownloadTask::onSuccess, this,
            [this] { onSignInReply(true, KDownloadErrorInfo()); });
    // Errors go to the same reply method, because a refusal's body has to be read as well.
    connect(task, &KDownloadTask::onError, this,
            [this](TASKID, const KDownloadErrorInfo& error) { onSignInReply(false, error); });
}

void KAccountService::onSignInReply(bool ok, const KDownloadErrorInfo& error)
{
    // The member is cleared first, so a signIn started from a signInFinished slot doesn't delete
    // this task while its signal is still being delivered. For the same reason the task goes by
    // deleteLater, which also keeps its data readable below.
    KDownloadTask* task = m_signIn;
    m_signIn = nullptr;
    if (!task)
        return;
    task->deleteLater();
    // A refusal comes with an error status and the service's words in the body.
    const QJsonObject answer = QJsonDocument::fromJson(task->getData()).object();
    const QString sessionId = answer.value(QStringLiteral("session_id")).toString();
    const QString userId = answer.value(QStringLiteral("userid")).toString();
    // A missing or non-numeric result reads as -1 and so counts as a refusal; only an explicit 0
    // with both ids passes. Leaving here touches neither the account nor the remembered sign-in.
    if (!ok || answer.value(QStringLiteral("result")).toInt(-1) != 0 || sessionId.isEmpty() ||
        userId.isEmpty()) {
        emit signInFinished(false, failureText(error, answer));
        return;
    }
    // The session goes back as the cookie qel_sid, to this service and to the platform's:
    // a value a cookie may not hold would write headers, or whole requests, into them.
    if (!khttp::isCookieValue(sessionId)) {
        qWarning("sheetapp: the sign-in service sent a session id that a cookie cannot hold; "
                 "the sign-in failed");
        emit signInFinished(false, tr("The sign-in service sent a session id that cannot be "
                                      "used (it holds characters a cookie may not hold)."));
        return;
    }
    kacctoutsdk::KLoginInfo info;
    info.sessionId = sessionId;
    info.userId = userId;
    info.nickname = answer.value(QStringLiteral("nickname")).toString();
    info.loginType = 1;
    info.loginTime = QDateTime::currentSecsSinceEpoch();
    kacctoutsdk::KUserInfo user;
    user.userId = userId;
    user.displayName = info.nickname;
    user.gender = answer.value(QStringLiteral("gender")).toString();
    user.avatarUrl = answer.value(QStringLiteral("avatar")).toString();
    // A picture cached by an earlier sign-in is shown at once, until fetchAvatar has a newer one.
    const QString cached = kacctoutsdk::KAccount::avatarCachePath(userId);
    if (!cached.isEmpty() && QFileInfo(cached).isFile())
        user.avatarPath = cached;
    if (m_remember)
        remember(userId, info.nickname, user.gender, user.avatarUrl, sessionId);
    else
        forget(); // a sign-in kept from before would bring the old user back
    if (m_account) {
        // Signing in as someone else ends the session of the one before.
        const QString previous = m_account->loginInfo().sessionId;
        // The old id has to be read before setAccount overwrites it. If the service returns the
        // same id again, ending it would close the session just opened.
        if (previous != sessionId)
            endSession(previous);
        m_account->setAccount(info, user);
    }
    // Started after setAccount, since its reply compares the user id with the account's. The
    // sign-in is reported without waiting for the picture.
    fetchAvatar(userId, user.avatarUrl);
    emit signInFinished(true, QString());
}

// Every failure here leaves the account as it is: a missing picture never fails a sign-in.
void KAccountService::fetchAvatar(const QString& userId, const QString& url)
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    const QString path = kacctoutsdk::KAccount::avatarCachePath(userId);
    if (path.isEmpty() || !address.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    KDownloadTask* task =
        send(url, KDownloadParams::OpGet, QByteArray(), QString(), kMaxAvatarBytes);
    if (!task)
        return;
    connect(task, &KDownloadTask::onError, task, &QObject::deleteLater);
    // The user id and path are captured by value, as another user may have signed in by the time
    // the picture arrives.
    connect(task, &KDownloadTask::onSuccess, this, [this, task, userId, path] {
        task->deleteLater();
        const QByteArray data = task->getData();
        // Measured before it is kept: whoever shows it decodes it, and a small file may
        // declare gigabytes of pixels.
        QString why;
        if (!KOutsideImage::checkData(data, &why)) {
            qWarning("sheetapp: the user's picture is not shown: %s", qPrintable(why));
            return;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile replaces the target only on commit, so a failed or short write leaves the
        // earlier cached picture whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            return;
        // Still the same user: show the picture.
        if (m_account && m_account->userId() == userId) {
            // Works on a copy of the current details, so only the picture path changes.
            kacctoutsdk::KUserInfo user = m_account->userInfo();
            user.avatarPath = path;
            m_account->setUserInfo(user);
        }
    });
}

// Signs in without asking the service. The session id stays empty, so a later logout has no
// session to end there, and nothing is written to the settings file.
void KAccountService::signInLocally(const QString& userId, const QString& nickname)
{
    if (!m_account || userId.isEmpty())
        return;
    kacctoutsdk::KLoginInfo info;
    info.userId = userId;
    info.nickname = nickname;
    info.loginType = 1;
    info.loginTime = QDateTime::currentSecsSinceEpoch();
    kacctoutsdk::KUserInfo user;
    user.userId = userId;
    user.displayName = nickname;
    const QString cached = kacctoutsdk::KAccount::avatarCachePath(userId);
    if (!cached.isEmpty() && QFileInfo(cached).isFile())
        user.avatarPath = cached;
    m_account->setAccount(info, user);
}

void KAccountService::endSession(const QString& sessionId)
{
    const QString base = signInServiceUrl();
    if (sessionId.isEmpty() || base.isEmpty())
        return;
    // Ends the session on the service too; the host forgets it whatever the answer.
    KDownloadTask* task =
        send(base + QStringLiteral("/account/v1/signout"), KDownloadParams::OpPost,
             QByteArray("{}"), QStringLiteral("qel_sid=") + sessionId, kMaxAnswerBytes);
    if (!task)
        return;
    // The reply isn't read; both outcomes only free the task.
    connect(task, &KDownloadTask::onSuccess, task, &QObject::deleteLater);
    connect(task, &KDownloadTask::onError, task, &QObject::deleteLater);
}

void KAccountService::logout()
{
    if (!m_account)
        return;
    // The session id must be taken before the login info is cleared below.
    endSession(m_account->loginInfo().sessionId);
    forget();
    // Skipped when already signed out, so the account isn't set again for nothing.
    if (m_account->isLogin())
        m_account->setLoginInfo(kacctoutsdk::KLoginInfo());
}

void KAccountService::onAccountChanged()
{
    emit loginStatusChanged();
    if (KxApplication* app = KxApplication::instance())
        app->requestCommandRefresh();
}

void KAccountService::remember(const QString& userId, const QString& nickname,
                               const QString& gender, const QString& avatar,
                               const QString& sessionId)
{
    const QString path = KHostConfig::filePath(QLatin1String(kIni));
    // Created owner-only before the session goes in: the settings writer keeps the
    // permissions of the file it replaces.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    KHostConfig::restrictToOwner(path);
    {
        auto settings = KHostConfig::open(QLatin1String(kIni));
        settings->beginGroup(QStringLiteral("account"));
        settings->setValue(QStringLiteral("user_id"), userId);
        settings->setValue(QStringLiteral("nickname"), nickname);
        settings->setValue(QStringLiteral("gender"), gender);
        settings->setValue(QStringLiteral("avatar"), avatar);
        settings->setValue(QStringLiteral("session_id"), sessionId);
        settings->endGroup();
        // Written out here, so the second restriction below applies to the file as the writer left
        // it.
        settings->sync();
    }
    KHostConfig::restrictToOwner(path);
}

void KAccountService::forget()
{
    const QString path = KHostConfig::filePath(QLatin1String(kIni));
    if (!QFileInfo::exists(path))
        return;
    {
        auto settings = KHostConfig::open(QLatin1String(kIni));
        // Without a kept sign-in the file isn't rewritten.
        if (!settings->childGroups().contains(QStringLiteral("account")))
            return;
        // Removing the group name drops all the keys under it and leaves the file's other groups
        // alone.
        settings->remove(QStringLiteral("account"));
        settings->sync();
    }
    KHostConfig::restrictToOwner(path);
}
