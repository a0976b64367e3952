#pragma once
// Which scopes the logged-in user granted to one add-in app. Grants are kept per user
// id and kept in step with the open platform's grant service ("/app/empower"): a query
// on every login, a grant or revoke request for every change the user makes. The
// first use of a scope asks the user in the confirm dialog.

#include "kauthitem.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "opensdk/network/requestparam.h"

class QWidget;
class REvavAvaNetworkManager;

class REvavAvaAuthManager : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(REvavAvaAuthManager)

public:
    // Request types of the grant service.
    enum EmpowerType {
        EmpowerQuery = opensdk::EmpowerQuery,
        EmpowerGrant = opensdk::EmpowerGrant,
        EmpowerRevoke = opensdk::EmpowerRevoke,
    };

    REvavAvaAuthManager(QObject* parent, QWidget* dialogParent, const QString& appId,
                        const QString& appName);
    ~REvavAvaAuthManager() override;

    QString appId() const { return m_appId; }
    QString appName() const { return m_appName; }
    // The user last seen logged in.
    QString userId() const { return m_userId; }
    QStringList syncedUsers() const { return m_syncedUsers; }
    // The parent the dialogs get when the caller names none: the window given at
    // construction while it exists, else the host's current main window.
    QWidget* dialogParent() const;
    REvavAvaNetworkManager* networkManager() const { return m_network; }

    // True when the current user may use method. May ask the user (not when silent:
    // then the scope is granted at once).
    bool requestAuth(const QString& method, QWidget* parent, bool silent);
    // 1 granted, 0 not granted or no entry.
    int isAuthorized(const QString& userId, const QString& scope) const;
    // A copy of the user's entries (empty when none).
    AuthList authList(const QString& userId) const;
    void grantAuth(const QString& userId, const QString& scope, bool sync);
    void revokeAuth(const QString& userId, const QString& scope);
    // Changes the local record only; authChanged() follows every call.
    void setLocalAuth(const QString& userId, const QString& scope, int state);
    // Asks the server which scopes the user granted.
    void syncAuth(const QString& userId);
    // Opens the privileges manager, without waiting.
    void showAuthManager(QWidget* parent);

    // The grant service request for a user and scope; false (and nothing to send)
    // when the user id is not a decimal 64-bit number.
    bool buildEmpowerTask(const QString& userId, const QString& scope, int type,
                          opensdk::RequestParam* param);

signals:
    void authChanged();
    void syncAuthFinished();

public slots:
    void notifyAuthStateChanged(const QString& scope, bool bOpen);

private slots:
    void onLoginInfoChanged();
    void onRequestFinished(const opensdk::RequestTask& task);

private:
    void send(const QString& userId, const QString& scope, int type);

    QString m_appName;
    QString m_appId;
    QString m_userId;
    QStringList m_syncedUsers;
    QMap<QString, AuthList> m_grants;
    QPointer<QWidget> m_dialogParent;
    REvavAvaNetworkManager* m_network = nullptr;
};
