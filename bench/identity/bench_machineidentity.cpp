// How long machineCode() holds its caller: the first call over this machine's disks and
// over a disk query that never returns (bounded by the worker wait), and every later
// call (served from the cache), each next to its goal or baseline.

#include "benchfigure.h"
#include "core/kmachineidentity.h"

#include <QString>
#include <chrono>
#include <cstdio>
#include <future>

using namespace tmplhost;
using Clock = std::chrono::steady_clock;

namespace
{

// Compares two KMachineIdentity objects, one on the system's own source and one whose disk query
// blocks on a future until main releases it. The first object is then reused for the repeated
// calls, so its first call must come before that loop. A plain QString copy, timed by the same
// helper, gives those calls their baseline.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename F> double nanosecondsPerCall(int calls, F&& f)
{
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

} // namespace

int main()
{
    const double boundMs = KMachineIdentity::kDefaultWaitMs;

    // The clock starts before the object is built, so construction counts here; for the blocked
    // source below it starts after.
    auto start = Clock::now();
    KMachineIdentity system;
    const QString code = system.machineCode();
    const double systemMs = millisecondsSince(start);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    KMachineSource hanging = KMachineSource::system();
    hanging.identify = [](int, unsigned char*) { return OsIdentifyNoDrive; };
    // The lambda holds its own copy of the shared future, so it can wait on it from whichever
    // thread runs the query.
    hanging.diskProperties = [released](int, KDiskProperties*) {
        released.wait();
        return false;
    };
    KMachineIdentity stuck(hanging);
    start = Clock::now();
    const QString stuckCode = stuck.machineCode();
    const double stuckMs = millisecondsSince(start);
    // Until this is set, a query that has begun stays blocked; afterwards it returns false.
    release.set_value();

    constexpr int kCalls = 20000000;
    // Writing to a volatile keeps the compiler from dropping the loops. With 32-character codes
    // the two loops add 2 × 20,000,000 × 32 = 1.28 billion, which still fits a 32-bit int.
    volatile int sink = 0;
    const double cachedNs =
        nanosecondsPerCall(kCalls, [&] { sink += system.machineCode().size(); });
    const double copyNs = nanosecondsPerCall(kCalls, [&] {
        const QString copy = code;
        sink += copy.size();
    });

    std::printf("machine code here: %s\n", qPrintable(code));
    std::printf("first call, this machine:        %9.2f ms  (%.3fx of the %.0f ms bound)\n",
                systemMs, systemMs / boundMs, boundMs);
    std::printf("first call, disk query hangs:    %9.2f ms  (%.3fx of the %.0f ms bound)%s\n",
                stuckMs, stuckMs / boundMs, boundMs, stuckCode.size() == 32 ? "" : "  NO CODE");
    std::printf("later call:                      %9.2f ns  (%.5fx of the 1 us goal, %.2fx a "
                "QString copy at %.2f ns)\n",
                cachedNs, cachedNs / 1000.0, cachedNs / copyNs, copyNs);
    benchfigure::atMost("machine identity: first call / 3000 ms bound", "%.4f", systemMs / boundMs,
                        1.0);
    // The extra one percent leaves room for waking up after the full wait: with a bound of 3000
    // ms, up to 3030 ms passes.
    benchfigure::atMost("machine identity: first call, disk query hangs / bound", "%.4f",
                        stuckMs / boundMs, 1.01);
    benchfigure::below("machine identity: later call", "%.2f ns", cachedNs, 1000, " ns");
    return 0;
}
