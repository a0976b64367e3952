#pragma once
// Runs body(0) … body(count - 1) on the global thread pool, the calling thread taking
// part, and returns when all have run. Safe from pool threads when the pool is full:
// the caller runs every index no other thread has taken and waits only for indexes
// that running threads have begun (QtConcurrent's blocking calls can wait for a helper
// queued behind the very tasks that wait).

#include <cstddef>
#include <functional>

class KParallelFor
{
public:
    static void run(size_t count, const std::function<void(size_t)>& body);
};
