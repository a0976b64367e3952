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

class KAccount : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KAccount)

public:
    explicit KAccount(const QString& client, QObject* parent = nullptr);
    ~KAccount() override;

    QString client() const { return m_client; }
    KLoginInfo loginInfo() const { return m_info; }
    bool isLogin() const { return !m_info.sessionId.isEmpty(); }

    // Replaces the login information (sign-in, sign-out) and says so.
    void setLoginInfo(const KLoginInfo& info);
    // Reads the remembered sign-in again.
    void reload();

signals:
    void loginInfoChanged();

private:
    QString m_client;
    KLoginInfo m_info;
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

private:
    QHash<QString, KAccount*> m_accounts;
};

} // namespace kacctoutsdk
