#include "kaccountsdk.h"

#include "khostconfig.h"
#include "khttpheadervalue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>

namespace kacctoutsdk
{

namespace
{
// The one client name getAccount accepts; other names get null.
const char kClient[] = "revavava";
}

KAccount::KAccount(const QString& client, QObject* parent) : QObject(parent), m_client(client)
{
    reload();
}

KAccount::~KAccount() = default;

bool KAccount::sameUser(const KUserInfo& a, const KUserInfo& b)
{
    // Decides whether userInfoChanged is emitted; a profile field left out here would change
    // without notice.
    return a.userId == b.userId && a.displayName == b.displayName && a.gender == b.gender &&
           a.avatarUrl == b.avatarUrl && a.avatarPath == b.avatarPath;
}

void KAccount::setLoginInfo(const KLoginInfo& info)
{
    // Starts from the current profile, so a new session of the same user keeps gender and avatar.
    // A login type other than 1 or an empty id clears the profile, and a different id starts one
    // with just the name and avatar path.
    KUserInfo user = m_user;
    if (info.loginType != 1 || info.userId.isEmpty())
        user = KUserInfo();
    else if (user.userId != info.userId)
        user = KUserInfo{info.userId, info.nickname, QString(), QString(),
                         avatarCachePath(info.userId)};
    setAccount(info, user);
}

void KAccount::setAccount(const KLoginInfo& info, const KUserInfo& user)
{
    // Compared before m_user is overwritten. Both members are then set before the first signal, so
    // a slot on loginInfoChanged already reads the matching user. That signal is sent even if the
    // login is unchanged.
    const bool userChanged = !sameUser(m_user, user);
    m_info = info;
    m_user = user;
    emit loginInfoChanged();
    if (userChanged)
        emit userInfoChanged();
}

void KAccount::setUserInfo(const KUserInfo& user)
{
    if (sameUser(m_user, user))
        return;
    m_user = user;
    emit userInfoChanged();
}

QString KAccount::avatarCachePath(const QString& userId)
{
    // The id becomes a file name, so anything but 1 to 20 digits gives an empty path: "12345" ends
    // in /avatars/12345.png, "../x" yields nothing.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    if (!digits.match(userId).hasMatch())
        return QString();
    return KHostConfig::configDir() + QStringLiteral("/avatars/") + userId + QStringLiteral(".png");
}

void KAccount::reload()
{
    const QString path = QStringLiteral("sheetapp.ini");
    static bool warned = false; // the file holds a session id; once per process is enough
    if (!warned)
        warned = KHostConfig::warnIfReadableByOthers(KHostConfig::filePath(path));
    const auto settings = KHostConfig::open(path);
    settings->beginGroup(QStringLiteral("account"));
    KLoginInfo info;
    KUserInfo user;
    info.userId = settings->value(QStringLiteral("user_id")).toString().trimmed();
    // The session goes out as a cookie: one that could not be a cookie's value (a line
    // break would add headers to every request) drops the whole remembered sign-in.
    if (!info.userId.isEmpty() &&
        !khttp::isCookieValue(settings->value(QStringLiteral("session_id")).toString())) {
        qWarning("sheetapp: %s: the remembered sign-in's session_id holds characters a cookie "
                 "may not hold; it is dropped and the host starts signed out",
                 qPrintable(KHostConfig::filePath(path)));
        settings->endGroup();
        settings->remove(QStringLiteral("account"));
        settings->sync();
        info.userId.clear();
    }
    if (!info.userId.isEmpty()) {
        info.sessionId = settings->value(QStringLiteral("session_id")).toString();
        info.nickname = settings->value(QStringLiteral("nickname")).toString();
        info.loginType = 1;
        user.userId = info.userId;
        user.displayName = info.nickname;
        user.gender = settings->value(QStringLiteral("gender")).toString();
        user.avatarUrl = settings->value(QStringLiteral("avatar")).toString();
        const QString cached = avatarCachePath(info.userId);
        if (!cached.isEmpty() && QFileInfo(cached).isFile())
            user.avatarPath = cached;
    }
    m_info = info;
    m_user = user;
}

KAccountSdkProxy::KAccountSdkProxy(QObject* parent) : QObject(parent) {}

KAccountSdkProxy::~KAccountSdkProxy() = default;

KAccountSdkProxy* KAccountSdkProxy::instance()
{
    static QPointer<KAccountSdkProxy> proxy;
    if (!proxy && QCoreApplication::instance())
        proxy = new KAccountSdkProxy(QCoreApplication::instance());
    return proxy;
}

KAccount* KAccountSdkProxy::getAccount(const QString& client)
{
    if (client != QLatin1String(kClient))
        return nullptr;
    // A reference to the stored pointer, so the assignment below fills the entry itself. Names are
    // checked first, which keeps refused ones from leaving null entries.
    KAccount*& account = m_accounts[client];
    if (!account)
        account = new KAccount(client, this);
    return account;
}

bool KAccountSdkProxy::connectAccount(const QString& client, const char* signal,
                                      const QObject* receiver, const char* slot)
{
    KAccount* account = getAccount(client);
    // SLOT() puts '1' and SIGNAL() puts '2' before the signature, so a slot or a signal of the
    // receiver is accepted and a bare name is refused.
    if (!account || !receiver || !slot || (slot[0] != '1' && slot[0] != '2'))
        return false;
    // The receiver must have it; a pair connected before stays connected once.
    const QByteArray method = QMetaObject::normalizedSignature(slot + 1);
    const QMetaObject* meta = receiver->metaObject();
    // The lookup covers inherited methods and needs the normalised signature without its prefix
    // digit.
    if (meta->indexOfMethod(method.constData()) < 0)
        return false;
    // UniqueConnection refuses a duplicate, so connecting again does not call the slot twice, and
    // the function still returns true.
    QObject::connect(account, signal, receiver, slot, Qt::UniqueConnection);
    return true;
}

bool KAccountSdkProxy::connectToLoginInfoChanged(const QString& client, const QObject* receiver,
                                                 const char* slot)
{
    // Creates the account if this is its first use. The current state is not sent on connecting; a
    // listener has to read it from the account.
    return connectAccount(client, SIGNAL(loginInfoChanged()), receiver, slot);
}

bool KAccountSdkProxy::connectToUserInfoChanged(const QString& client, const QObject* receiver,
                                                const char* slot)
{
    return connectAccount(client, SIGNAL(userInfoChanged()), receiver, slot);
}

} // namespace kacctoutsdk
