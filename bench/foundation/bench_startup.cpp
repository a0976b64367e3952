// Host start until the first main window is shown and idle ("sheetapp: ready", with
// the tab installed when the plug-in is loaded), and resident memory at that point,
// with the plug-in against --no-plugins. Runs alternate so both see the same machine
// state; prints medians and ratios.
//   bench_startup [RUNS]   (default 9; needs a display or falls back to offscreen)

#include <QCoreApplication>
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
    double rssKb = 0;
};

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

bool runOnce(bool withPlugin, const QString& config, Sample* out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    if (env.value(QStringLiteral("DISPLAY")).isEmpty() &&
        env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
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
    p.kill();
    p.waitForFinished();
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    QTemporaryDir config;
    std::vector<double> withMs, withoutMs, withRss, withoutRss;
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
            (plugin ? withRss : withoutRss).push_back(s.rssKb);
        }
    const double a = median(withMs), b = median(withoutMs);
    const double ra = median(withRss), rb = median(withoutRss);
    std::printf("start until ready (median of %d): with plug-in %.1f ms, --no-plugins %.1f ms\n",
                runs, a, b);
    std::printf("  ratio %.3f (goal <= 1.050: %s)\n", a / b, a / b <= 1.05 ? "met" : "NOT met");
    std::printf("resident memory at ready: with plug-in %.1f MB, without %.1f MB\n", ra / 1024,
                rb / 1024);
    std::printf("  difference %+.2f MB, ratio %.3f (goal < +3 MB: %s)\n", (ra - rb) / 1024, ra / rb,
                (ra - rb) / 1024 < 3.0 ? "met" : "NOT met");
    return 0;
}
