#pragma once
// The host's account SDK. Each client of the host's sign-in has an account object;
// the spreadsheet's is "revavava". Its login information starts with the session id.
// The remembered sign-in comes from sheetapp.ini, group "account".

#include <QHash>
#include <QObject>
#include <QString>

namespace kacctoutsdk
{

struct KLoginInfo {
    QString sessionId; // empty when signed out
    QString userId;
    QString nickname;
    int loginType = 0;    // 0 signed out, 1 signed in
    qint64 loginTime = 0; // seconds since 1970 of the sign-in, 0 when unknown
};

// What the account shows of its user: names and pictures, no secrets.
struct KUserInfo {
    QString userId;
    QString displayName;
    QString gender;
    QString avatarUrl;  // where the service keeps the picture
    QString avatarPath; // a local copy of it; empty when there is none
};

class KAccount : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KAccount)

public:
    explicit KAccount(const QString& client, QObject* parent = nullptr);
    ~KAccount() override;

    QString client() const { return m_client; }
    KLoginInfo loginInfo() const { return m_info; }
    // Signed in: the login state is 1 and a user is named.
    bool isLogin() const { return m_info.loginType == 1 && !m_info.userId.isEmpty(); }
    // The signed-in user's id; empty when signed out.
    QString userId() const { return isLogin() ? m_info.userId : QString(); }
    // The signed-in user's names and pictures; all empty when signed out.
    KUserInfo userInfo() const { return isLogin() ? m_user : KUserInfo(); }

    // Replaces the login information (sign-in, sign-out) and says so. A sign-out
    // also forgets the user information.
    void setLoginInfo(const KLoginInfo& info);
    // Signs in (login information and user information at once) or out, each with
    // one loginInfoChanged and, when it changed, one userInfoChanged.
    void setAccount(const KLoginInfo& info, const KUserInfo& user);
    void setUserInfo(const KUserInfo& user);
    // Reads the remembered sign-in again.
    void reload();

    // Where the host keeps its copy of a user's picture; empty for an id that is not
    // decimal digits (it becomes part of a file name).
    static QString avatarCachePath(const QString& userId);

signals:
    void loginInfoChanged();
    void userInfoChanged();

private:
    static bool sameUser(const KUserInfo& a, const KUserInfo& b);

    QString m_client;
    KLoginInfo m_info;
    KUserInfo m_user;
};

class KAccountSdkProxy : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KAccountSdkProxy)

public:
    explicit KAccountSdkProxy(QObject* parent = nullptr);
    ~KAccountSdkProxy() override;

    // The process-wide proxy, a child of the application object; null without one.
    static KAccountSdkProxy* instance();

    // The account of a known client ("revavava"); null for any other name.
    KAccount* getAccount(const QString& client);

    // Connects the client's account signal to receiver's slot (a SLOT() signature);
    // false for an unknown client or a slot the receiver does not have. A second
    // request for the same pair makes no second connection.
    bool connectToLoginInfoChanged(const QString& client, const QObject* receiver,
                                   const char* slot);
    bool connectToUserInfoChanged(const QString& client, const QObject* receiver, const char* slot);

private:
    bool connectAccount(const QString& client, const char* signal, const QObject* receiver,
                        const char* slot);

    QHash<QString, KAccount*> m_accounts;
};

} // namespace kacctoutsdk
