/*
 * Keeps the button's visibility in step with one grant of the signed-in user and opens the
 * manager's dialog on a click. The account service's signal refreshes the stored user id; the
 * manager's authChanged runs update(), which looks the grant up again. The manager is asked from
 * m_authManager at each use and never stored, because it may disappear before the command does.
 */
#include "ribbon/kauthorizecommand.h"
#include "ribbon/kdeferredicon.h"

#include "core/kdocumentmanager.h"
#include "core/ktelemetry.h"
#include "opensdk/auth/kauthtables.h"
#include "opensdk/auth/revavavaauthmanager.h"

#include "kaccountservice.h"
#include "kapplication.h"
#include "klistcommand.h"
#include "kmainwindow.h"

namespace tmplhost
{

KAuthorizeCommand::KAuthorizeCommand(KxMainWindow* mainWindow, KListCommand* parent,
                                     KAuthManagerSource authManager)
    : KTriggerCommand(mainWindow, parent), m_authManager(std::move(authManager))
{
    // The signal connected below reports changes only, so the starting user is read here.
    m_userId = currentUserId();
    // Read when the button is first drawn: the tab is not open at start-up.
    setIcon(deferredHostIcon(QStringLiteral("TmplHost/authorize")));
    setText(tr("Authorize Management"));
    setProperty("tipTitle", tr("Authorize Management"));
    setProperty(
        "tipContent",
        tr("Used to manage related authority authorization, which can be closed at any time."));
    if (auto* app = KxApplication::instance())
        if (KAccountService* account = app->accountService())
            connect(account, &KAccountService::loginStatusChanged, this,
                    &KAuthorizeCommand::onLoginStatusChanged, Qt::UniqueConnection);
}

KAuthorizeCommand::~KAuthorizeCommand() = default;

QString KAuthorizeCommand::currentUserId()
{
    AccountUserRecord record;
    if (auto* app = KxApplication::instance())
        if (KAccountService* account = app->accountService())
            account->getUserRecord(&record);
    return record.userId;
}

void KAuthorizeCommand::onLoginStatusChanged()
{
    m_userId = currentUserId();
}

void KAuthorizeCommand::onAuthChanged()
{
    update();
}

REvavAvaAuthManager* KAuthorizeCommand::followedManager()
{
    // Calling an empty std::function throws, and the constructor's default argument is one, hence
    // the test before the call.
    REvavAvaAuthManager* manager = m_authManager ? m_authManager() : nullptr;
    // Runs at each update and click; without UniqueConnection every pass would add another
    // connection and onAuthChanged would run several times per change.
    if (manager)
        connect(manager, &REvavAvaAuthManager::authChanged, this, &KAuthorizeCommand::onAuthChanged,
                Qt::UniqueConnection);
    return manager;
}

bool KAuthorizeCommand::isGranted() const
{
    if (m_userId.isEmpty())
        return false;
    // Asks the source directly, since followedManager() makes a connection and cannot be called
    // from a const method.
    REvavAvaAuthManager* manager = m_authManager ? m_authManager() : nullptr;
    if (!manager)
        return false;
    const QString scope = opensdk::scopeOfMethod(QStringLiteral("getUserInfo"));
    for (const AuthItem& item : manager->authList(m_userId))
        if (item.scope == scope)
            return item.state == 1;
    return false;
}

void KAuthorizeCommand::update()
{
    // Called for its connection alone: the constructor does not subscribe, so the first update()
    // does.
    followedManager();
    setVisible(isGranted());
}

void KAuthorizeCommand::onTriggered()
{
    const QString id = activeTemplateId();
    if (id.isEmpty())
        return;
    postZuzevAreduradEvent(QStringLiteral("ribbonbtnclick"), "button_name",
                           QStringLiteral("authority"), id);
    REvavAvaAuthManager* manager = followedManager();
    if (!manager)
        return;
    KxMainWindow* window = KxApplication::currentMainWindow();
    if (!window)
        return;
    QWidget* parent = window->dialogParentWidget();
    if (!parent)
        return;
    // Sent only once a parent widget is known, whereas the click event above also counts clicks
    // that end without a dialog.
    postZuzevAreduradEvent(QStringLiteral("popupshow"), "popup", QStringLiteral("authority"), id);
    manager->showAuthManager(parent);
}

} // namespace tmplhost
