/*
 * Keeps a sliding window of open times: expired ones leave the front, and a refused open is not
 * recorded.
 */
#include "kopenurllimiter.h"

namespace tmplhost
{

KOpenUrlLimiter::KOpenUrlLimiter()
{
    m_clock.start();
}

bool KOpenUrlLimiter::tryOpenAt(qint64 nowMs)
{
    while (!m_opened.isEmpty() && nowMs - m_opened.first() >= kWindowMs)
        m_opened.removeFirst();
    if (m_opened.size() >= kMaxOpens)
        return false;
    m_opened.append(nowMs);
    return true;
}

} // namespace tmplhost
