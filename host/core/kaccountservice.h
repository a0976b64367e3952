#pragma once
// The application's account: the signed-in user as plug-ins see it, the host's login
// and logout. It is a view of the account SDK's "revavava" account (the one place the
// session lives), so both always name the same user. Signing in asks the host's
// sign-in service (sheetapp.ini, domains/account) for a session; a remembered sign-in
// (sheetapp.ini, group account, owner-only) starts the host signed in.

#include "kdownloadtask.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;
namespace kacctoutsdk
{
class KAccount;
}

// The signed-in user; every text empty and isLogin false when signed out.
struct AccountUserRecord {
    bool isLogin = false;
    QString userId;
    QString nickname;
    QString gender;
    QString picUrl;
};

class KAccountService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KAccountService)

public:
    explicit KAccountService(QObject* parent = nullptr);
    ~KAccountService() override;

    // The application's account service; null without a host application object.
    static KAccountService* instance();

    virtual void getUserRecord(AccountUserRecord* record) const;
    // Shows the host's login (the program registers it; nothing when none is). mode and
    // the texts say where it was asked from; they are handed to the login as they are.
    virtual void login(int mode, const QString& source, const QString& extra);
    using LoginHandler = std::function<void(int mode, const QString& source, const QString& extra)>;
    static void setLoginHandler(LoginHandler handler);

    // Signs in at the sign-in service; signInFinished reports the outcome. remember
    // keeps the sign-in for the next start. A sign-in in progress is replaced.
    void signIn(const QString& userId, const QString& password, bool remember);
    bool isSigningIn() const { return m_signIn != nullptr; }
    // Signs a user in on this machine only (no session with the service), e.g. from a
    // script. Not remembered.
    void signInLocally(const QString& userId, const QString& nickname);
    // Signs out: tells the service (when there is a session), forgets the session and
    // the remembered sign-in.
    void logout();

    // The sign-in service's address, from domains/account; empty when unset.
    static QString signInServiceUrl();

    // The most an answer of the sign-in service may hold, and a user's picture.
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
    static constexpr qint64 kMaxAvatarBytes = 4 * 1024 * 1024;

signals:
    // Every change of the signed-in user (sign-in, sign-out, a switch of user).
    void loginStatusChanged();
    // The end of signIn: ok, or why not (never holds the session or the password).
    void signInFinished(bool ok, const QString& message);

private:
    void onAccountChanged();
    void onSignInReply(bool ok, const KDownloadErrorInfo& error);
    void fetchAvatar(const QString& userId, const QString& url);
    void endSession(const QString& sessionId);
    // A transfer over the host's download manager, started; null when refused.
    KDownloadTask* send(const QString& url, int operation, const QByteArray& body,
                        const QString& cookie, qint64 maxBody);
    static void remember(const QString& userId, const QString& nickname, const QString& gender,
                         const QString& avatar, const QString& sessionId);
    static void forget();

    QPointer<kacctoutsdk::KAccount> m_account;
    QPointer<KDownloadTask> m_signIn;
    bool m_remember = false;
};
