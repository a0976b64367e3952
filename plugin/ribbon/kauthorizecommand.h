#pragma once
// A button of the template tab. Opens the privileges manager, in which the user switches off what
// add-in apps may do. Shown only while the signed-in user has granted the user-information scope.

#include "ktriggercommand.h"

#include <QPointer>
#include <QString>

class KListCommand;
class KxMainWindow;

namespace tmplhost
{

class KAuthApiImpl;

class KAuthorizeCommand : public KTriggerCommand
{
    Q_OBJECT
    Q_DISABLE_COPY(KAuthorizeCommand)

public:
    KAuthorizeCommand(KxMainWindow* mainWindow, KListCommand* parent);
    ~KAuthorizeCommand() override;

    void update() override;
    QString userId() const { return m_userId; }
    // Whether the signed-in user granted "scope.userInfo" (false without an account API).
    bool isGranted() const;
    void onTriggered() override;

private slots:
    void onLoginStatusChanged();

private:
    static QString currentUserId();

    // The host may keep the command after the service manager (and its API) is gone.
    QPointer<KAuthApiImpl> m_authApi;
    QString m_userId;
};

} // namespace tmplhost
