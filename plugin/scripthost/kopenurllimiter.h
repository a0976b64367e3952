#pragma once
// The pop-up blocker of "OpenWebUrl": a page opens at most kMaxOpens addresses within
// any kWindowMs; the rest are dropped (and reported on the page's console by the
// caller). One link after a click never notices.

#include <QElapsedTimer>
#include <QVector>

namespace tmplhost
{

class KOpenUrlLimiter
{
public:
    static constexpr int kMaxOpens = 3;
    static constexpr qint64 kWindowMs = 10000;

    KOpenUrlLimiter();

    // Whether an address may open now; counts it when it may.
    bool tryOpen() { return tryOpenAt(m_clock.elapsed()); }
    // The same at a time of the caller's (milliseconds, never going back).
    bool tryOpenAt(qint64 nowMs);

private:
    QElapsedTimer m_clock;
    QVector<qint64> m_opened; // times of the opens within the window, oldest first
};

} // namespace tmplhost
