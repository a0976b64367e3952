// Hostile replies against the download manager, each in a process of its own (so that
// its peak memory is its own): a gzip bomb, an endless chunked stream, a 40 MB answer,
// 30 000 Set-Cookie lines and 200 000 header lines, with the bounds the clients use
// (kdownload in memory 64 MiB, a package file 1 GiB, the data store 32 MiB). For each:
// how it ended, the time until it was reported, the GUI thread's longest stall (a 5 ms
// heartbeat; goal < 100 ms) and the peak resident memory above idle (VmHWM; goal a few
// hundred MB at most).
// Run: build/bin/bench_hostile [CASE]

#include "benchfigure.h"
#include "kdownloadmgr.h"
#include "kdownloadparams.h"
#include "kdownloadtask.h"
#include "kguistallmeter.h"
#include "servicesim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace
{

struct Case {
    const char* name;
    const char* what;
    qint64 bound; // decoded bytes allowed
    bool toFile;
    int timeoutMs;
};

const Case kCases[] = {
    {"gzip-bomb", "10 GiB gzip bomb, in memory", 64 << 20, false, 60000},
    {"gzip-bomb-ds", "10 GiB gzip bomb, data-store bound", 32 << 20, false, 15000},
    {"endless", "endless chunked stream, in memory", 64 << 20, false, 60000},
    {"endless-file", "endless chunked stream, package file", qint64(1) << 30, true, 60000},
    {"huge-ds", "40 MB answer, data-store bound", 32 << 20, false, 15000},
    {"cookies", "30 000 Set-Cookie lines", 64 << 20, false, 15000},
    {"headers", "200 000 header lines", 64 << 20, false, 15000},
};

qint64 statusKb(const char* key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int runCase(const Case& c)
{
    ServiceSim sim;
    if (!sim.start(0))
        return 2;
    ServiceSim::Fault fault;
    fault.path = "/hostile";
    const QByteArray name(c.name);
    if (name.startsWith("gzip-bomb"))
        fault.gzipBombBytes = quint64(10) << 30;
    else if (name.startsWith("endless"))
        fault.endless = true;
    else if (name == "huge-ds")
        fault.hugeBodyBytes = 40 * 1000 * 1000;
    else if (name == "cookies") {
        fault.headerFlood = 30000;
        fault.floodHeader = "Set-Cookie";
    } else if (name == "headers")
        fault.headerFlood = 200000;
    sim.addFault(fault);

    QTemporaryDir dir;
    KDownloadMgr* mgr = KDownloadMgr::defaultInstance();
    const qint64 idleKb = statusKb("VmRSS:");
    pagefakes::GuiStallMeter meter;
    KDownloadTask task;
    int code = -1;
    QObject::connect(&task, &KDownloadTask::onSuccess, [&code] { code = 0; });
    QObject::connect(&task, &KDownloadTask::onError,
                     [&code](TASKID, const KDownloadErrorInfo& e) { code = e.errorCode; });
    KDownloadParams params;
    params.setUrl(QString::fromStdString(sim.baseUrl()) + QStringLiteral("/hostile"))
        .setMaxBodySize(c.bound)
        .setSavePath(c.toFile ? dir.filePath(QStringLiteral("package.zip")) : QString());
    const TASKID id = mgr->createTask(params);
    task.attach(id, mgr);
    task.setOption(DO_TimeoutMs, c.timeoutMs);
    QElapsedTimer clock;
    clock.start();
    task.run();
    while (code < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const qint64 ms = clock.elapsed();
    const qint64 stall = meter.longestStallMs();
    const qint64 peakKb = statusKb("VmHWM:");
    std::printf("%s|%s|%d|%lld|%lld|%lld\n", c.name, c.what, code, ms, stall,
                (peakKb - idleKb) / 1024);
    std::fflush(stdout);
    // A network thread may still be inside Qt's handling of the flood: no clean exit.
    _exit(0);
}

const char* codeName(int code)
{
    switch (code) {
    case 0:
        return "success";
    case 1:
        return "transport error";
    case 2:
        return "HTTP error";
    case 3:
        return "time-out";
    case 5:
        return "too large";
    default:
        return "?";
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1) {
        for (const Case& c : kCases) {
            if (qstrcmp(argv[1], c.name) == 0)
                return runCase(c);
        }
        std::fprintf(stderr, "bench_hostile: unknown case %s\n", argv[1]);
        return 2;
    }
    std::printf("%-42s %-16s %10s %12s %12s\n", "hostile reply", "ended as", "after ms",
                "GUI stall ms", "peak +MB");
    bool met = true;
    for (const Case& c : kCases) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(c.name)});
        child.waitForFinished(10 * 60 * 1000);
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split('|');
        if (f.size() != 6) {
            std::printf("%-42s %-16s\n", c.what, "did not finish");
            met = false;
            continue;
        }
        const qint64 stall = f[4].toLongLong();
        const qint64 peak = f[5].toLongLong();
        met = met && stall < 100 && peak < 300;
        std::printf("%-42s %-16s %10lld %12lld %12lld\n", c.what, codeName(f[2].toInt()),
                    f[3].toLongLong(), stall, peak);
        char what[96];
        std::snprintf(what, sizeof what, "hostile reply: %s, GUI stall", c.what);
        benchfigure::below(what, "%.0f ms", double(stall), 100, " ms");
        std::snprintf(what, sizeof what, "hostile reply: %s, peak memory", c.what);
        benchfigure::below(what, "%+.0f MB", double(peak), 300, " MB");
    }
    std::printf("goals (GUI stall < 100 ms, peak < +300 MB): %s\n", met ? "met" : "not met");
    return 0;
}
