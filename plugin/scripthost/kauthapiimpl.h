#pragma once
// The account and platform methods of "OpenPlatform": the login state and the host's
// login, the user's profile with a login code of the platform (only once the page's app
// was granted the user-information scope), and a description of the client. One object
// for the whole plug-in, shared by all pages; it owns the authorization manager.
//
// Every call is answered on its own callback, once: pages never see each other's
// answers, and a profile with its login code (a credential) reaches only the page that
// asked for it.

#include "core/kappkey.h"
#include "kjsextension.h"
#include "opensdk/network/requestparam.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class KAccountService;
class REvavAvaAuthManager;
class REvavAvaNetworkManager;
struct AccountUserRecord;

namespace tmplhost
{

class KAuthApiImpl : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KAuthApiImpl)

public:
    // The app the data store and the login code are for.
    static QString appKey() { return pluginAppKey(); }

    // Opens an address in the active workbook's task pane; false when there is none.
    using TaskPaneOpener = std::function<bool(const QString& address)>;

    // Without an opener, "CreateTaskPane" opens nothing.
    explicit KAuthApiImpl(QObject* parent = nullptr, TaskPaneOpener openTaskPane = {});
    // Releases the callbacks still waiting (their pages get no answer).
    ~KAuthApiImpl() override;

    REvavAvaAuthManager* authManager() const { return m_authManager; }
    // The host application's account service; null without one.
    static KAccountService* accountService();

    // "GetUserInfoAsync": answered at once with an empty user when logged out or not
    // granted, else once the login-code request ends.
    void getUserInfoAsync(const VARIANT* callback);
    // "IsLogin".
    bool isLogin() const;
    // "Login": shows the host's login; false when there is no account service to show.
    bool login();
    // "GetSystemInfo": answered at once.
    void getSystemInfo(const VARIANT* callback);
    // "CreateTaskPane": the active workbook's task pane shows address (http, https or
    // file only: the pane's page gets "OpenPlatform", so javascript: or data: would run
    // page-chosen script with it). Nothing for an empty or refused address, nor without
    // an active workbook: then why, for the page's console (empty when it opened).
    QString createTaskPane(const QString& address);
    // "OpenWebUrl": the system browser opens address, for http and https only (file:
    // or a custom scheme would open local files or start local programs).
    void openWebUrl(const QString& address);
    // Whether pages may read the user's profile; may ask the user.
    bool canReadUserInfo();

    // The answers, as pages get them.
    static QString systemInfoAnswer();
    static QString userAnswer(const AccountUserRecord& user, const QString& loginCode);
    static QString emptyUserAnswer();
    // Whether a page may open this address in the system browser / load it into a pane.
    static bool isOpenableWebUrl(const QUrl& url);
    static bool isTaskPaneUrl(const QUrl& url);
    // Why such an address is refused, for the page's console; empty when it is not.
    static QString webUrlProblem(const QString& address);
    static QString taskPaneUrlProblem(const QString& address);
    // "GetUserInfoAsync" calls waiting for their login code.
    int pendingCount() const { return m_pending.size(); }

private slots:
    void onRequestFinished(const opensdk::RequestTask& task);

private:
    void requestLoginCode(IKJsCallback*& callback);

    REvavAvaNetworkManager* m_networkManager = nullptr;
    REvavAvaAuthManager* m_authManager = nullptr;
    TaskPaneOpener m_openTaskPane;
    // Request id -> the callback of the call that is waiting for it (one reference).
    QHash<QString, IKJsCallback*> m_pending;
};

} // namespace tmplhost
