#include "kparallelfor.h"

#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <memory>

namespace
{

struct Shared {
    explicit Shared(size_t n, const std::function<void(size_t)>& b) : count(n), body(b) {}
    const size_t count;
    const std::function<void(size_t)>& body; // read only by those that took an index
    std::atomic<size_t> next{0};
    size_t done = 0;
    QMutex mutex;
    QWaitCondition allDone;
};

void drain(Shared& shared)
{
    for (size_t i; (i = shared.next.fetch_add(1)) < shared.count;) {
        shared.body(i);
        QMutexLocker lock(&shared.mutex);
        if (++shared.done == shared.count)
            shared.allDone.wakeAll();
    }
}

} // namespace

void KParallelFor::run(size_t count, const std::function<void(size_t)>& body)
{
    if (count == 0)
        return;
    // Helpers that start after the work is gone find nothing and end; they keep the
    // shared state alive, not the caller's.
    auto shared = std::make_shared<Shared>(count, body);
    QThreadPool* pool = QThreadPool::globalInstance();
    const size_t helpers = std::min(count - 1, size_t(std::max(0, pool->maxThreadCount() - 1)));
    for (size_t h = 0; h < helpers; ++h)
        if (!pool->tryStart([shared] { drain(*shared); }))
            break;
    drain(*shared);
    QMutexLocker lock(&shared->mutex);
    while (shared->done < count)
        shared->allDone.wait(&shared->mutex);
}
