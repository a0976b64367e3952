// bench_unpack [BOMB_MB [ENTRIES]]: an app package launched from a download (servicesim, in
// a process of its own) to its opened
// address, for three packages, each in a process of its own: an ordinary one (400 files,
// 6 MB), a bomb (one entry of BOMB_MB megabytes of zeros, 3 072 unless given, a few
// megabytes zipped) and a swarm (ENTRIES empty files, 200 000 unless given). For each:
// the outcome, the time until the launch ended, the most disk the unpacked files took
// (their blocks, sampled while it ran and at its end), the growth of the peak resident memory and
// the longest time the window's event loop went without a turn.
//
// The launcher is driven through its public slot and signal only, so the same file
// measures any version of it.

#include "benchfigure.h"
#include "benchmemory.h"
#include "kapplication.h"
#include "kguistallmeter.h"
#include "opensdk/launch/applaunchinfo.h"
#include "opensdk/launch/kapplauncher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget> // the launcher header names its window in a QPointer

#include <quazip.h>
#include <quazipfile.h>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace
{

// What the unpacked files take on the disk (their blocks), the downloaded zip left out;
// files counts them.
qint64 diskUse(const QString& folder, long* files = nullptr)
{
    qint64 bytes = 0;
    long n = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (!path.endsWith(QLatin1String(".zip")) &&
            ::lstat(QFile::encodeName(path).constData(), &st) == 0) {
            bytes += qint64(st.st_blocks) * 512;
            ++n;
        }
    }
    if (files)
        *files = n;
    return bytes;
}

// The package: name, bytes per entry (an entry filled with one repeated byte or with
// text), entries.
bool writeZip(const QString& path, const QString& kind, qint64 bombMb, int swarm)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    auto add = [&zip](const QString& name, const std::function<void(QuaZipFile&)>& fill) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, 9))
            return false;
        fill(f);
        f.close();
        return f.getZipError() == UNZ_OK;
    };
    bool ok = add(QStringLiteral("index.html"),
                  [](QuaZipFile& f) { f.write("<!doctype html><title>app</title>"); });
    if (kind == QLatin1String("bomb")) {
        ok = ok && add(QStringLiteral("data.bin"), [bombMb](QuaZipFile& f) {
                 const QByteArray block(1 << 20, '\0');
                 for (qint64 i = 0; i < bombMb; ++i)
                     f.write(block);
             });
    } else if (kind == QLatin1String("swarm")) {
        for (int i = 0; ok && i < swarm; ++i)
            ok = add(QStringLiteral("f/%1").arg(i), [](QuaZipFile&) {});
    } else {
        QByteArray text;
        for (int i = 0; text.size() < 15000; ++i)
            text += "function f" + QByteArray::number(i) + "(a){return a*" +
                    QByteArray::number(i * 7919 % 1000) + ";}\n";
        for (int i = 0; ok && i < 400; ++i)
            ok = add(QStringLiteral("js/m%1.js").arg(i), [&text](QuaZipFile& f) { f.write(text); });
    }
    zip.close();
    return ok && zip.getZipError() == UNZ_OK;
}

QString md5Of(const QString& path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Md5);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return QString();
    return QString::fromLatin1(h.result().toHex());
}

// One launch in this process; prints "outcome ms diskMb memMb stallMs".
int child(int argc, char** argv, const QString& kind, qint64 bombMb, int swarm)
{
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-unpack-XXXXXX"));
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    KxApplication app(argc, argv);
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    QDir().mkpath(dir.filePath(QStringLiteral("cache")));
    const QString zipPath = data + QStringLiteral("/pkg.zip");
    if (!writeZip(zipPath, kind, bombMb, swarm)) {
        std::fprintf(stderr, "bench_unpack: cannot write the %s package\n", qPrintable(kind));
        return 1;
    }
    // The simulator in a process of its own: what it holds of the package is not ours.
    QProcess sim;
    const QString portFile = dir.filePath(QStringLiteral("port"));
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/servicesim"),
              {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"),
               portFile, QStringLiteral("--data"), data});
    QElapsedTimer waiting;
    waiting.start();
    QByteArray port;
    while (port.isEmpty() && waiting.elapsed() < 10000 && sim.state() != QProcess::NotRunning) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly))
            port = f.readAll().trimmed();
        if (port.isEmpty())
            QThread::msleep(20);
    }
    if (port.isEmpty()) {
        std::fprintf(stderr, "bench_unpack: servicesim did not start\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port);

    opensdk::AppLaunchInfo info;
    info.fullPkg = base + QStringLiteral("/cdn/pkg.zip");
    info.md5 = md5Of(zipPath);
    info.supported = true;
    const qint64 zipBytes = QFileInfo(zipPath).size();

    KAppLauncher launcher;
    launcher.setShowMessages(false);
    launcher.setOpener([](const QUrl&) { return true; });
    QSignalSpy finished(&launcher, &KAppLauncher::finished);

    // The package's folders, walked from a thread of its own (the window's may be held).
    const QString apps = dir.filePath(QStringLiteral("cache/tmplhost/apps"));
    std::atomic<qint64> most{0};
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            most = qMax<qint64>(most, diskUse(apps));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const long memBefore = benchmemory::peakResidentKb();
    pagefakes::GuiStallMeter meter(2);
    QElapsedTimer clock;
    clock.start();
    launcher.onOpenApp(info, {});
    finished.wait(600000);
    const double ms = clock.elapsed();
    const qint64 stall = meter.longestStallMs();
    sampling = false;
    sampler.join();
    long files = 0;
    const double diskMb = double(qMax<qint64>(most, diskUse(apps, &files))) / (1 << 20);
    const double memMb = double(benchmemory::peakResidentKb() - memBefore) / 1024.0;
    const QString outcome =
        finished.isEmpty()
            ? QStringLiteral("none")
            : QString::fromLatin1(QMetaEnum::fromType<KAppLauncher::Outcome>().valueToKey(
                  finished.first().first().value<KAppLauncher::Outcome>()));
    sim.terminate();
    sim.waitForFinished(5000);
    std::printf("%s %.0f %.1f %.1f %lld %.2f %ld\n", qPrintable(outcome), ms, diskMb, memMb,
                static_cast<long long>(stall), double(zipBytes) / (1 << 20), files);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--case") == 0)
        return child(argc, argv, QString::fromLatin1(argv[2]), atoll(argv[3]), atoi(argv[4]));
    const qint64 bombMb = argc > 1 ? atoll(argv[1]) : 3072;
    const int swarm = argc > 2 ? atoi(argv[2]) : 200000;
    std::printf("%-9s %-14s %9s %10s %10s %8s %10s %9s\n", "package", "outcome", "zip MB",
                "time ms", "disk MB", "files", "memory MB", "stall ms");
    int failures = 0;
    for (const char* kind : {"ordinary", "bomb", "swarm"}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QString::fromLocal8Bit(argv[0]),
                {QStringLiteral("--case"), QString::fromLatin1(kind), QString::number(bombMb),
                 QString::number(swarm)});
        if (!p.waitForFinished(900000) || p.exitCode() != 0) {
            std::printf("%-9s failed\n", kind);
            ++failures;
            continue;
        }
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
        if (f.size() < 7) {
            ++failures;
            continue;
        }
        const double ms = f[1].toDouble(), disk = f[2].toDouble(), mem = f[3].toDouble(),
                     stall = f[4].toDouble(), zip = f[5].toDouble();
        const long files = f[6].toLong();
        std::printf("%-9s %-14s %9.2f %10.0f %10.1f %8ld %10.1f %9.0f\n", kind, f[0].constData(),
                    zip, ms, disk, files, mem, stall);
        char what[96];
        std::snprintf(what, sizeof what, "unpack %s: outcome", kind);
        benchfigure::print(what, f[0].constData(), nullptr, -1);
        std::snprintf(what, sizeof what, "unpack %s: time", kind);
        benchfigure::figure(what, "%.0f ms", ms);
        std::snprintf(what, sizeof what, "unpack %s: disk taken", kind);
        if (qstrcmp(kind, "ordinary") == 0)
            benchfigure::figure(what, "%.1f MB", disk);
        else
            benchfigure::below(what, "%.1f MB", disk, 64, " MB");
        std::snprintf(what, sizeof what, "unpack %s: files left", kind);
        benchfigure::figure(what, "%.0f", double(files));
        std::snprintf(what, sizeof what, "unpack %s: peak memory growth", kind);
        benchfigure::below(what, "%.1f MB", mem, 100, " MB");
        std::snprintf(what, sizeof what, "unpack %s: window stall", kind);
        benchfigure::below(what, "%.0f ms", stall, 100, " ms");
    }
    return failures ? 1 : 0;
}
