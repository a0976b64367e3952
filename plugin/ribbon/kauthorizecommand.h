#pragma once
// A button of the template tab. Opens the privileges manager, in which the user switches off what
// add-in apps may do. Shown only while the signed-in user has granted the user-information scope.

#include "ktriggercommand.h"

#include <QString>

#include <functional>

class KListCommand;
class KxMainWindow;
class REvavAvaAuthManager;

namespace tmplhost
{

// The authorization manager whose grants the button follows; null when there is none
// (any more: the host may keep the command after the plug-in's objects are gone).
using KAuthManagerSource = std::function<REvavAvaAuthManager*()>;

class KAuthorizeCommand : public KTriggerCommand
{
    Q_OBJECT
    Q_DISABLE_COPY(KAuthorizeCommand)

public:
    KAuthorizeCommand(KxMainWindow* mainWindow, KListCommand* parent,
                      KAuthManagerSource authManager = {});
    ~KAuthorizeCommand() override;

    void update() override;
    QString userId() const { return m_userId; }
    // Whether the signed-in user granted "scope.userInfo" (false without a manager).
    bool isGranted() const;
    void onTriggered() override;

private slots:
    void onLoginStatusChanged();
    void onAuthChanged();

private:
    static QString currentUserId();
    // The manager, followed from now on: a grant given or revoked shows or hides the
    // button at once, not at the host's next refresh.
    REvavAvaAuthManager* followedManager();

    KAuthManagerSource m_authManager;
    QString m_userId;
};

} // namespace tmplhost
