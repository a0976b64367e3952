#pragma once
// The host's cloud-service proxy: what plug-ins watch to learn about the signed-in user
// of the online services. It is a view of the account SDK's "revavava" account (where
// the session lives), so its user and session are always the account's.

#include "kqeluserinfo.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

namespace kacctoutsdk
{
class KAccount;
}

class KCloudServiceProxy : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KCloudServiceProxy)

public:
    explicit KCloudServiceProxy(QObject* parent = nullptr);
    ~KCloudServiceProxy() override;

    // The application's proxy, a child of the application object made on first use;
    // null without an application object.
    static KCloudServiceProxy* instance();

    // The current user and session (all empty when signed out).
    KQELUserInfo getUserInfo() const;
    bool isInitFinished() const { return m_initFinished; }
    QMap<QString, QString> vipInfo() const { return m_vipInfo; }

    // For the host's login and connection code: a login the user called off, a lost
    // connection to the services, changed membership details.
    void notifyLoginCancelled();
    void notifyDisconnected();
    void setVipInfo(const QMap<QString, QString>& info);

signals:
    // Once, on the first turn of the event loop after the proxy was made.
    void initFinished();
    // Sign-in, sign-out, a switch of user or changed user details; 1 signed in, 0 out.
    void userInfoChange(int loginType);
    void logincancel();
    void disconnected();
    void signal_vipInfoChanged(const QMap<QString, QString>& info);

private:
    void onAccountChanged();
    void onInit();

    QPointer<kacctoutsdk::KAccount> m_account;
    QMap<QString, QString> m_vipInfo;
    bool m_initFinished = false;
};
