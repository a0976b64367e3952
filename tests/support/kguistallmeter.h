#pragma once

// The longest time the thread it lives on went without running its event loop: a
// heartbeat timer every few milliseconds, and the widest gap between two beats. Tests
// and benches use it to show that a hostile reply never freezes the window.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace pagefakes
{

class GuiStallMeter : public QObject
{
public:
    explicit GuiStallMeter(int beatMs = 5) : m_beatMs(beatMs)
    {
        m_timer.setInterval(beatMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this,
                         [this] { m_longest = qMax(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }

    // Milliseconds of the widest gap, less one beat: how long the loop was held up.
    qint64 longestStallMs() const
    {
        const qint64 open = m_clock.elapsed(); // the gap still running counts too
        return qMax<qint64>(0, qMax(m_longest, open) - m_beatMs);
    }
    void restart()
    {
        m_longest = 0;
        m_clock.restart();
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    int m_beatMs;
};

} // namespace pagefakes
