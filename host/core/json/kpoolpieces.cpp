// Runs a job's pieces on the caller and the free pool threads (kpoolpieces.h). The
// shared state outlives the runner (a helper may start after the caller has left);
// every piece is claimed once, by an atomic counter, and the caller waits only for
// pieces a helper has claimed. Helpers start with tryStart only, so a full pool never
// queues one behind the tasks that wait for it.

#include "kpoolpieces.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

struct KPoolPieces::State {
    State(size_t n, std::function<void(size_t)>&& w) : count(n), work(std::move(w)), done(n) {}

    const size_t count;
    // Called only under a claim: helpers that start after the last claim find nothing to
    // do and touch neither the work nor what it refers to.
    const std::function<void(size_t)> work;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable pieceDone;
    std::vector<bool> done;
    size_t doneCount = 0;
    std::exception_ptr error;

    // Claims and runs the next piece; false when every piece has been claimed.
    bool runNext()
    {
        const size_t k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= count)
            return false;
        std::exception_ptr failed;
        try {
            work(k);
        } catch (...) {
            failed = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        if (failed && !error)
            error = failed;
        done[k] = true;
        ++doneCount;
        pieceDone.notify_all();
        return true;
    }
};

KPoolPieces::KPoolPieces(size_t count, std::function<void(size_t)> work)
    : m_state(QSharedPointer<State>::create(count, std::move(work)))
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const size_t helpers = std::min(count, threads()) - (count > 0 ? 1 : 0);
    for (size_t h = 0; h < helpers; ++h)
        if (!pool->tryStart([state = m_state] {
                while (state->runNext()) {
                }
            }))
            break;
}

KPoolPieces::~KPoolPieces()
{
    State& st = *m_state;
    const size_t claimed = std::min(st.next.exchange(st.count), st.count);
    std::unique_lock<std::mutex> lock(st.mutex);
    for (size_t k = 0; k < claimed; ++k)
        st.pieceDone.wait(lock, [&] { return bool(st.done[k]); });
}

void KPoolPieces::waitFor(size_t k)
{
    State& st = *m_state;
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(st.mutex);
            if (st.error)
                std::rethrow_exception(st.error);
            if (st.done[k])
                return;
        }
        if (!st.runNext()) {
            std::unique_lock<std::mutex> lock(st.mutex);
            st.pieceDone.wait(lock, [&] { return bool(st.done[k]); });
            if (st.error)
                std::rethrow_exception(st.error);
            return;
        }
    }
}

void KPoolPieces::waitForAll()
{
    State& st = *m_state;
    while (st.runNext()) {
    }
    std::unique_lock<std::mutex> lock(st.mutex);
    st.pieceDone.wait(lock, [&] { return st.doneCount == st.count; });
    if (st.error)
        std::rethrow_exception(st.error);
}

size_t KPoolPieces::threads()
{
    return size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
}

void KPoolPieces::run(size_t count, std::function<void(size_t)> work)
{
    KPoolPieces pieces(count, std::move(work));
    pieces.waitForAll();
}
