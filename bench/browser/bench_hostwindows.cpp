// The host's browser windows for addresses plug-ins hand it (Feedback and the like), under a
// real browser engine (run under xvfb-run): the memory of the process and its renderers
// (proportional set size, so shared pages count once) after 70 opens, each mode in a fresh
// process of its own:
//   one-per-open  a new window for every open, as the host did before (the baseline);
//   same          70 opens of one address through KHostBrowserWindows;
//   distinct      70 opens of 70 addresses through KHostBrowserWindows.
// Prints MB above an idle engine and the ratio to the baseline; goal: bounded (same and
// distinct at most the cost of KHostBrowserWindows::kMaxWindows windows).

#include "benchfigure.h"
#include "khostbrowserwindows.h"
#include "kxjsapibrowserwidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdio>

namespace
{

constexpr int kOpens = 70;

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : f.readAll().simplified().split(' '))
            if (!child.isEmpty())
                out << child.toLongLong();
    }
    return out;
}

// Pss of pid and every process below it, in kB.
qint64 treePssKb(qint64 pid)
{
    qint64 total = 0;
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    for (qint64 child : childrenOf(pid))
        total += treePssKb(child);
    return total;
}

// Opens kOpens addresses the way mode says; prints "<idle kB> <after kB> <windows>".
int runMode(const QString& mode)
{
    QTemporaryDir dir;
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    const auto page = [&dir](int i) {
        const QString path = dir.filePath(QStringLiteral("page%1.html").arg(i));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("<!doctype html><html><body><h1>Feedback ") + QByteArray::number(i) +
                "</h1><form><textarea rows=10 cols=60></textarea></form></body></html>");
        return QUrl::fromLocalFile(path);
    };
    // An idle engine: one page shown and gone.
    {
        KxJsapiBrowserWidget warm(&owner);
        warm.setUrl(page(9999).toString());
        warm.ensureBrowserCreated();
        wait(1500);
    }
    wait(1000);
    const qint64 idle = treePssKb(QCoreApplication::applicationPid());

    QList<QPointer<KxJsapiBrowserWidget>> made;
    for (int i = 0; i < kOpens; ++i) {
        const QUrl url = page(mode == QLatin1String("distinct") ? i : 0);
        if (mode == QLatin1String("one-per-open")) {
            auto* w = new KxJsapiBrowserWidget(&owner);
            w->setWindowFlags(Qt::Window);
            w->resize(1000, 720);
            w->move(0, 0);
            w->setUrl(url.toString());
            w->show();
            made << w;
        } else {
            KHostBrowserWindows::instance()->open(url, &owner);
        }
        wait(100); // a person's clicks are further apart; the pages load meanwhile
    }
    wait(3000);
    int windows = 0;
    if (mode == QLatin1String("one-per-open")) {
        for (const auto& w : made)
            windows += w ? 1 : 0;
    } else {
        windows = KHostBrowserWindows::instance()->windows().size();
    }
    const qint64 after = treePssKb(QCoreApplication::applicationPid());
    std::printf("%lld %lld %d\n", idle, after, windows);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    KxJsapiBrowserWidget::prepareApplication();
    if (argc == 3 && QByteArray(argv[1]) == "--mode") {
        int rc = 0;
        {
            QApplication app(argc, argv);
            rc = runMode(QString::fromLatin1(argv[2]));
            // Every window (a child of the owner) is gone before the application object.
        }
        return rc;
    }
    QCoreApplication app(argc, argv);
    std::printf("host browser windows, %d opens (Pss of the process and its renderers, MB "
                "above an idle engine)\n",
                kOpens);
    double baseline = 0;
    for (const char* mode : {"one-per-open", "same", "distinct"}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--mode"), QLatin1String(mode)});
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            std::printf("  %-13s failed\n", mode);
            continue;
        }
        const QList<QByteArray> f =
            p.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        const double idle = f.value(0).toDouble() / 1024;
        const double above = f.value(1).toDouble() / 1024 - idle;
        if (baseline == 0)
            baseline = above;
        std::printf("  %-13s %3d windows  %7.1f MB  ratio to one-per-open %.2f%s\n", mode,
                    f.value(2).toInt(), above, baseline > 0 ? above / baseline : 0.0,
                    QByteArray(mode) == "one-per-open"
                        ? ""
                        : (f.value(2).toInt() <= KHostBrowserWindows::kMaxWindows
                               ? "  (bounded: met)"
                               : "  (bounded: NOT met)"));
        char what[96];
        std::snprintf(what, sizeof what, "host windows: %s, memory / one window per open", mode);
        benchfigure::figure(what, "%.2f", baseline > 0 ? above / baseline : 0.0);
        if (QByteArray(mode) != "one-per-open") {
            std::snprintf(what, sizeof what, "host windows: %s, windows", mode);
            benchfigure::atMost(what, "%.0f", f.value(2).toDouble(),
                                KHostBrowserWindows::kMaxWindows);
        }
    }
    return 0;
}
