// Host start until the first main window is shown and idle ("sheetapp: ready", with
// the tab installed when the plug-in is loaded), and resident memory at that point,
// with the plug-in against --no-plugins. Runs alternate so both see the same machine
// state; prints medians and ratios of the wall time (goal <= 1.02), of the CPU time the
// process used until then (steadier on a busy machine) and of memory.
//   bench_startup [RUNS] [--instructions]
// RUNS defaults to 15; needs a display or falls back to offscreen. --instructions also
// counts the instructions each start executes until ready, once each under
// valgrind --tool=callgrind: the same figure on every run, whatever else the machine does.

#include "benchfigure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

const QString kBin = QStringLiteral(TMPLHOST_BINARY_DIR "/bin/sheetapp");
const QString kPlugins = QStringLiteral(TMPLHOST_BINARY_DIR "/plugins");
const QString kWorkbook = QStringLiteral(TMPLHOST_BINARY_DIR "/samples/template-budget.xlsx");

struct Sample {
    double ms = 0;
    double cpuMs = 0;
    double rssKb = 0;
};

// Time the process's threads have run on a CPU so far (the scheduler's own count, in ns).
double cpuMs(qint64 pid)
{
    double ns = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            ns += f.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

double rssKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// The host's environment for one start: its own settings folder, and no window system
// needed where there is none.
QProcessEnvironment hostEnvironment(const QString& config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    if (env.value(QStringLiteral("DISPLAY")).isEmpty() &&
        env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

bool runOnce(bool withPlugin, const QString& config, Sample* out)
{
    QProcess p;
    p.setProcessEnvironment(hostEnvironment(config));
    p.setReadChannel(QProcess::StandardError);
    QStringList args = withPlugin ? QStringList{QStringLiteral("--plugins"), kPlugins}
                                  : QStringList{QStringLiteral("--no-plugins")};
    args << QStringLiteral("--quit-after") << QStringLiteral("10000") << kWorkbook;

    QElapsedTimer t;
    t.start();
    p.start(kBin, args);
    if (!p.waitForStarted(10000))
        return false;
    QByteArray err;
    while (!err.contains("sheetapp: ready")) {
        if (!p.waitForReadyRead(15000)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        err += p.readAllStandardError();
    }
    out->ms = t.nsecsElapsed() / 1e6;
    out->rssKb = rssKb(p.processId());
    out->cpuMs = cpuMs(p.processId());
    p.kill();
    p.waitForFinished();
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Instructions one start executes until "sheetapp: ready": callgrind dumps its counts
// as the host enters its idle handler. 0 when valgrind is not there.
double instructionsUntilReady(bool withPlugin, const QString& config)
{
    QTemporaryDir out;
    QFile script(out.filePath(QStringLiteral("quit.txt")));
    if (!script.open(QIODevice::WriteOnly))
        return 0;
    script.write("quit\n");
    script.close();
    QProcess p;
    p.setProcessEnvironment(hostEnvironment(config));
    QStringList args{QStringLiteral("--tool=callgrind"),
                     QStringLiteral("--callgrind-out-file=") + out.filePath(QStringLiteral("cg")),
                     QStringLiteral("--dump-before=KSheetApp::onIdle*"), kBin};
    args << (withPlugin ? QStringList{QStringLiteral("--plugins"), kPlugins}
                        : QStringList{QStringLiteral("--no-plugins")});
    args << QStringLiteral("--script") << script.fileName() << kWorkbook;
    p.start(QStringLiteral("valgrind"), args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(300000))
        return 0;
    // Part 1 holds everything up to ready.
    QFile part(out.filePath(QStringLiteral("cg.1")));
    if (!part.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = part.readAll();
    const int at = text.indexOf("\nsummary: ");
    if (at < 0)
        return 0;
    const int from = at + 10;
    return text.mid(from, text.indexOf('\n', from) - from).trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 15;
    bool instructions = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--instructions")
            instructions = true;
        else
            runs = std::max(1, atoi(argv[i]));
    }
    QTemporaryDir config;
    std::vector<double> withMs, withoutMs, withCpu, withoutCpu, withRss, withoutRss;
    // One unmeasured run of each warms the file cache.
    for (int i = -1; i < runs; ++i)
        for (bool plugin : {true, false}) {
            Sample s;
            if (!runOnce(plugin, config.path(), &s)) {
                std::fprintf(stderr, "bench_startup: sheetapp did not get ready (%s)\n",
                             plugin ? "with plug-in" : "without plug-ins");
                return 1;
            }
            if (i < 0)
                continue;
            (plugin ? withMs : withoutMs).push_back(s.ms);
            (plugin ? withCpu : withoutCpu).push_back(s.cpuMs);
            (plugin ? withRss : withoutRss).push_back(s.rssKb);
        }
    const double a = median(withMs), b = median(withoutMs);
    const double ca = median(withCpu), cb = median(withoutCpu);
    const double ra = median(withRss), rb = median(withoutRss);
    std::printf("start until ready (median of %d): with plug-in %.1f ms, --no-plugins %.1f ms\n",
                runs, a, b);
    std::printf("  ratio %.3f (goal <= 1.020: %s)\n", a / b, a / b <= 1.02 ? "met" : "NOT met");
    std::printf("  CPU time until ready: %.1f ms vs %.1f ms, ratio %.3f\n", ca, cb,
                cb > 0 ? ca / cb : 0.0);
    std::printf("resident memory at ready: with plug-in %.1f MB, without %.1f MB\n", ra / 1024,
                rb / 1024);
    std::printf("  difference %+.2f MB, ratio %.3f (goal < +3 MB: %s)\n", (ra - rb) / 1024, ra / rb,
                (ra - rb) / 1024 < 3.0 ? "met" : "NOT met");
    benchfigure::atMost("start-up: with plug-in / --no-plugins, wall time", "%.3f", a / b, 1.02);
    benchfigure::figure("start-up: with plug-in / --no-plugins, CPU time", "%.3f",
                        cb > 0 ? ca / cb : 0.0);
    benchfigure::below("start-up: resident memory difference", "%+.2f MB", (ra - rb) / 1024, 3.0,
                       " MB");
    if (instructions) {
        const double ia = instructionsUntilReady(true, config.path());
        const double ib = instructionsUntilReady(false, config.path());
        if (ia > 0 && ib > 0) {
            std::printf("instructions until ready (callgrind): with plug-in %.1f M, without %.1f M,"
                        " ratio %.4f\n",
                        ia / 1e6, ib / 1e6, ia / ib);
            benchfigure::figure("start-up: with plug-in / --no-plugins, instructions (callgrind)",
                                "%.4f", ia / ib);
        } else {
            std::printf("instructions until ready: valgrind did not give them\n");
        }
    }
    return 0;
}
