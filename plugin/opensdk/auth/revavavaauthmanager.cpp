/*
 * Keeps a table of scope states per user id and tells the grant service about changes to it. A
 * login sends a query, and the scopes in its reply are merged into the table as grants.
 * requestAuth maps a method to its scope and answers from the table or, failing that, from a
 * dialog whose outcome it records. Requests leave through send and buildEmpowerTask, but only
 * query replies are read back, so a grant or revoke the server rejects stays in the table. Entries
 * are stored under the user id, so they outlast a logout and are found again at the next login.
 */
#include "revavavaauthmanager.h"

#include "kapplication.h"
#include "kauthaccount.h"
#include "kauthconfirmdlg.h"
#include "kauthmanagerdlg.h"
#include "kauthtables.h"
#include "kdomainmgr.h"
#include "kmainwindow.h"
#include "opensdk/network/krequestbody.h"
#include "opensdk/network/revavavanetworkmanager.h"

#include <QIcon>
#include <QJsonArray>
#include <QRegularExpression>

namespace
{

// The grant service's origin, looked up once per process.
QString empowerHost(bool* known)
{
    // Set only once a domain manager exists, so a call that comes too early leaves it false and
    // the next call tries again.
    static bool looked = false;
    static QString host;
    if (!looked) {
        if (KDomainMgr* domains = KCoreApplication::getDomainMgr()) {
            host = domains->getDomainUrl(QStringLiteral("openmob"));
            looked = true;
        }
    }
    *known = looked;
    return host;
}

// A user id goes out as a JSON number: only plain decimal 64-bit ids can.
bool decimalUserId(const QString& userId, qint64* value)
{
    // The pattern refuses what toLongLong alone would accept, such as a sign or surrounding
    // spaces.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
    if (!digits.match(userId).hasMatch())
        return false;
    // Nineteen digits can still be too many: 9223372036854775807 converts, 9223372036854775808
    // passes the pattern but overflows and leaves ok false.
    bool ok = false;
    *value = userId.toLongLong(&ok, 10);
    return ok;
}

} // namespace

REvavAvaAuthManager::REvavAvaAuthManager(QObject* parent, QWidget* dialogParent,
                                         const QString& appId, const QString& appName)
    : QObject(parent), m_appName(appName), m_appId(appId), m_dialogParent(dialogParent)
{
    m_network = new REvavAvaNetworkManager(this);
    // Connected before the first syncAuth below, so that the reply to it has a receiver.
    connect(m_network, SIGNAL(requestFinished(opensdk::RequestTask)), this,
            SLOT(onRequestFinished(opensdk::RequestTask)));
    opensdk::connectLoginInfoChanged(this, SLOT(onLoginInfoChanged()));
    // A login made before this object existed sends no change signal to it, so the current state
    // is read once here.
    if (opensdk::currentLoginInfo().loginType == 1) {
        m_userId = opensdk::currentUserId();
        syncAuth(m_userId);
    }
}

REvavAvaAuthManager::~REvavAvaAuthManager() = default;

QWidget* REvavAvaAuthManager::dialogParent() const
{
    // A QPointer: it reads as null once the widget is destroyed, which leads to the main window
    // instead of a dangling parent.
    if (m_dialogParent)
        return m_dialogParent;
    return KxApplication::currentMainWindow();
}

int REvavAvaAuthManager::isAuthorized(const QString& userId, const QString& scope) const
{
    const auto it = m_grants.constFind(userId);
    if (it == m_grants.constEnd())
        return 0;
    // setLocalAuth keeps one entry per scope, so the first match decides. A stored 0 and a missing
    // entry look the same to the caller.
    for (const AuthItem& item : it.value())
        if (item.scope == scope)
            return item.state;
    return 0;
}

AuthList REvavAvaAuthManager::authList(const QString& userId) const
{
    return m_grants.value(userId);
}

void REvavAvaAuthManager::setLocalAuth(const QString& userId, const QString& scope, int state)
{
    // With nobody logged in, no entry is made under an empty key and no signal goes out.
    if (userId.isEmpty())
        return;
    // A copy, empty for a user not seen before. The change takes effect only with the insert
    // below, which comes before the signal so that receivers read the new state.
    AuthList list = m_grants.value(userId);
    bool found = false;
    for (AuthItem& item : list) {
        if (item.scope == scope) {
            item.state = state;
            found = true;
            break;
        }
    }
    if (!found)
        list.append(AuthItem{scope, state});
    m_grants.insert(userId, list);
    emit authChanged();
}

void REvavAvaAuthManager::grantAuth(const QString& userId, const QString& scope, bool sync)
{
    if (userId.isEmpty() || scope.isEmpty())
        return;
    // A repeated grant causes neither signal nor request. If a reply lists two scopes and one is
    // already granted, authChanged goes out once.
    if (isAuthorized(userId, scope) == 1)
        return;
    setLocalAuth(userId, scope, 1);
    // The local grant stands whatever the server answers.
    if (sync)
        send(userId, scope, EmpowerGrant);
}

void REvavAvaAuthManager::revokeAuth(const QString& userId, const QString& scope)
{
    if (userId.isEmpty() || scope.isEmpty())
        return;
    // A user without an entry for any scope stops here, before the record and the request.
    if (m_grants.value(userId).isEmpty())
        return;
    setLocalAuth(userId, scope, 0);
    // Always told, even for a scope that was not granted here.
    send(userId, scope, EmpowerRevoke);
}

void REvavAvaAuthManager::syncAuth(const QString& userId)
{
    if (userId.isEmpty() || !m_network)
        return;
    send(userId, QString(), EmpowerQuery);
}

void REvavAvaAuthManager::send(const QString& userId, const QString& scope, int type)
{
    opensdk::RequestParam param;
    // A request that cannot be built is dropped without notice; whatever the caller recorded
    // locally remains.
    if (m_network && buildEmpowerTask(userId, scope, type, &param))
        m_network->request(param);
}

// Clears *param before the checks, so a caller that gets false holds a blank request and not
// leftovers of an earlier one.
bool REvavAvaAuthManager::buildEmpowerTask(const QString& userId, const QString& scope, int type,
                                           opensdk::RequestParam* param)
{
    if (!param)
        return false;
    *param = opensdk::RequestParam();
    bool known = false;
    const QString host = empowerHost(&known);
    qint64 id = 0;
    // Without a domain table there is no service to ask; an id that is not a decimal
    // number would reach the server as someone else's.
    if (!known || !decimalUserId(userId, &id))
        return false;
    param->host = host;
    param->path = QStringLiteral("/app/empower");
    param->type = type;
    param->params.insert(QStringLiteral("appid"), m_appId);
    opensdk::setExactInteger(param->params, QStringLiteral("userid"), id);
    switch (type) {
    case EmpowerQuery:
        param->operation = KDownloadParams::OpPost;
        // The id also travels with the task as text: onRequestFinished reads it back to learn
        // whose grants the reply lists.
        param->options.insert(QStringLiteral("userid"), userId);
        break;
    case EmpowerGrant:
        param->operation = KDownloadParams::OpPut;
        param->params.insert(QStringLiteral("power"), QJsonArray{scope});
        break;
    case EmpowerRevoke:
        param->operation = KDownloadParams::OpDelete;
        param->params.insert(QStringLiteral("power"), QJsonArray{scope});
        break;
    default:
        break;
    }
    return true;
}

void REvavAvaAuthManager::onRequestFinished(const opensdk::RequestTask& task)
{
    // Replies to grants and revokes end here. A failed query ends here too, leaving the user out
    // of m_syncedUsers and syncAuthFinished unsent.
    if (task.type != EmpowerQuery || task.error.errorCode != 0)
        return;
    // A reply without this key reads as an empty list: it grants nothing, yet the user still
    // counts as synced.
    const QVariantList power = task.response.value(QStringLiteral("power")).toList();
    const QString userId = task.options.value(QStringLiteral("userid")).toString();
    // Only for the user still logged in.
    if (userId.isEmpty() || opensdk::currentLoginInfo().loginType != 1 ||
        opensdk::currentUserId() != userId)
        return;
    // Passing false keeps scopes the server has just listed from being sent back to it as new
    // grants. The merge only adds: a scope recorded as 0 here becomes 1 if listed, while one
    // granted here stays granted even if the reply lacks it.
    for (const QVariant& scope : power)
        grantAuth(userId, scope.toString(), false);
    // The signal goes out once per user until a logout takes the id off the list, however many
    // queries succeed in between.
    if (!m_syncedUsers.contains(userId)) {
        m_syncedUsers.append(userId);
        emit syncAuthFinished();
    }
}

void REvavAvaAuthManager::onLoginInfoChanged()
{
    if (opensdk::currentLoginInfo().loginType == 1) {
        m_userId = opensdk::currentUserId();
        syncAuth(m_userId);
    } else if (!m_userId.isEmpty() && !m_syncedUsers.isEmpty()) {
        // The grants stay; the next login asks the server again.
        m_syncedUsers.removeAll(m_userId);
    }
}

void REvavAvaAuthManager::notifyAuthStateChanged(const QString& scope, bool bOpen)
{
    // The user logged in now: nobody after a logout.
    const QString userId = opensdk::currentUserId();
    // An empty id needs no check here, as both calls return at once on it.
    if (bOpen)
        grantAuth(userId, scope, true);
    else
        revokeAuth(userId, scope);
}

// Cheap answers come first: an unknown scope or no user refuses, a stored grant accepts, and
// silent mode grants without asking. The user id is read once, before the dialog, so the answer is
// recorded for the user who was asked even if the login changes while the dialog is open.
bool REvavAvaAuthManager::requestAuth(const QString& method, QWidget* parent, bool silent)
{
    const QString scope = opensdk::scopeOfMethod(method);
    if (scope.isEmpty())
        return false;
    const QString userId = opensdk::currentUserId();
    if (userId.isEmpty())
        return false;
    if (isAuthorized(userId, scope) == 1)
        return true;
    if (silent) {
        grantAuth(userId, scope, true);
        return true;
    }

    QWidget* owner = dialogParent();
    QPointer<KAuthConfirmDlg> dlg = new KAuthConfirmDlg(owner, 1, true);
    dlg->setDescription(opensdk::scopeDescription(scope));
    dlg->setScope(scope);
    dlg->setWindowTitle(m_appName);
    dlg->setWindowIcon(QIcon());
    QWidget* wanted = parent ? parent : owner;
    // The flags are handed back because setParent without them clears the window flags and would
    // embed the dialog in its new parent as a plain child widget.
    if (wanted != dlg->parentWidget())
        dlg->setParent(wanted, dlg->windowFlags());

    const QString key = opensdk::scopeEventKey(scope);
    opensdk::postTabAppEvent(QStringLiteral("show"), m_appId, QStringLiteral("pagename"),
                             QStringLiteral("authwindow"), QStringLiteral("data1"), key);
    // The dialog may go with its parent while it runs: read the result only from a
    // dialog that is still there.
    QPointer<REvavAvaAuthManager> self(this);
    const int result = dlg->exec();
    // A dialog destroyed while running counts as a refusal, whatever exec returned.
    const bool agreed = dlg && result == QDialog::Accepted;
    delete dlg.data();
    // Quitting may take the manager while the dialog runs: nobody left to record it.
    if (!self)
        return false;

    if (agreed) {
        opensdk::postTabAppEvent(QStringLiteral("click"), m_appId, QStringLiteral("buttonname"),
                                 QStringLiteral("authallow"), QStringLiteral("data1"), key);
        grantAuth(userId, scope, true);
        return true;
    }
    opensdk::postTabAppEvent(QStringLiteral("click"), m_appId, QStringLiteral("buttonname"),
                             QStringLiteral("authrefuse"), QStringLiteral("data1"), key);
    // A refusal stays on this machine; the next call asks again.
    setLocalAuth(userId, scope, 0);
    return false;
}

void REvavAvaAuthManager::showAuthManager(QWidget* parent)
{
    opensdk::postTabAppEvent(QStringLiteral("show"), m_appId, QStringLiteral("pagename"),
                             QStringLiteral("menuauthority"));
    auto* dlg = new KAuthManagerDlg(parent ? parent : dialogParent(), 1, true);
    dlg->setAuthManager(this, m_appName, m_appId);
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setHasBorder(true);
    // show returns at once and the pointer is not kept, so closing the dialog is what frees it.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
}
