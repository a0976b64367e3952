#pragma once
// The signed-in user as the cloud-service proxy hands it out: a plain value, copied out
// of the account at the moment it is asked for. Every text is empty when signed out.

#include <QString>

class KQELUserInfo
{
public:
    KQELUserInfo() = default;
    KQELUserInfo(const QString& userId, const QString& nickname, const QString& sessionId)
        : m_userId(userId), m_nickname(nickname), m_sessionId(sessionId)
    {
    }

    bool isLogin() const { return !m_userId.isEmpty(); }
    QString userId() const { return m_userId; }
    QString nickname() const { return m_nickname; }
    // The session of the host's sign-in, the same one the account holds.
    QString sessionId() const { return m_sessionId; }

private:
    QString m_userId;
    QString m_nickname;
    QString m_sessionId;
};
