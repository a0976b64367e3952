// bench_chooser [PACKAGES]: the package chooser with PACKAGES packages (100 000 unless
// given) next to the same chooser with 10, each in a process of its own: the time until
// the list is on screen, the time to scroll to its last package and back, the widgets
// made and the process's peak resident memory; then the ratios of the two.
//
// The chooser is driven through its reply slot only, so the same file measures any
// version of it.

#include "benchfigure.h"
#include "benchmemory.h"
#include "kapplication.h"
#include "opensdk/launch/kapppkgchoosedlg.h"
#include "opensdk/launch/kapppkgchoosedlgclient.h"
#include "resources/tmplhostresources.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QStackedWidget>
#include <cstdio>

namespace
{

// Runs as parent or child from one executable. The parent starts itself twice with --child and a
// package count, one run after the other, and turns the two results into ratios. A child builds a
// reply in memory, hands it to the dialog, times showing and scrolling, and prints its figures as
// one line that the parent splits back into this struct. The order of the fields is therefore
// shared between child() and run(), and must change in both together.
struct Figures {
    double showMs = 0;
    double scrollMs = 0;
    long widgets = 0;
    long replyKb = 0; // peak once the reply is built, before the chooser has it
    long peakKb = 0;
};

// Until nothing is left to do: posted events, layouts, then one paint of the window.
void settle(QWidget* window)
{
    // Handling one event can post others, such as layout requests, so a single pass may leave work
    // behind.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // grab() renders the widget into a pixmap, which brings the layout up to date and paints even
    // on the offscreen platform.
    window->grab();
}

int child(int packages)
{
    QVariantList urls;
    const int modes[] = {7, 1, 0, 6, 3};
    for (int i = 0; i < packages; ++i)
        urls << QVariantMap{{"status", modes[i % 5]},
                            {"jsver", "2.0"},
                            {"appver", QStringLiteral("1.0.%1").arg(i)},
                            {"fullpkg", QStringLiteral("https://openmob.example.invalid/cdn/apps/"
                                                       "package-%1.zip")
                                            .arg(i)},
                            {"md5", "0f343b0931126a20f133d67c2b018a3b"}};
    opensdk::RequestTask task;
    task.type = 9;
    task.response.insert("result", QVariantMap{{"minjs", "2.1"}, {"urls", urls}});

    auto* dlg = new KAppPkgChooseDlg;
    dlg->show();
    settle(dlg);
    Figures f;
    f.replyKb = benchmemory::peakResidentKb();
    QElapsedTimer timer;
    timer.start();
    QMetaObject::invokeMethod(dlg, "onRequestFinished", Qt::DirectConnection,
                              Q_ARG(opensdk::RequestTask, task));
    settle(dlg);
    f.showMs = timer.nsecsElapsed() / 1e6;
    if (dlg->chooserClient()->stack()->currentIndex() != KAppPkgChooseDlgClient::ListPage) {
        std::fprintf(stderr, "bench_chooser: the list is not shown\n");
        return 1;
    }
    auto* scroll = dlg->chooserClient()->stack()->currentWidget()->findChild<QScrollBar*>();
    if (auto* area =
            qobject_cast<QAbstractScrollArea*>(dlg->chooserClient()->stack()->currentWidget()))
        scroll = area->verticalScrollBar();
    timer.restart();
    if (scroll) {
        scroll->setValue(scroll->maximum());
        settle(dlg);
        scroll->setValue(0);
        settle(dlg);
    }
    f.scrollMs = timer.nsecsElapsed() / 1e6;
    f.widgets = dlg->findChildren<QWidget*>().size();
    f.peakKb = benchmemory::peakResidentKb();
    std::printf("%.3f %.3f %ld %ld %ld\n", f.showMs, f.scrollMs, f.widgets, f.replyKb, f.peakKb);
    delete dlg;
    return 0;
}

bool run(const QString& self, int packages, Figures* f)
{
    QProcess p;
    // Only standard output is parsed, so the child's error messages go straight to the parent's
    // error stream.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, {QStringLiteral("--child"), QString::number(packages)});
    // -1 waits without a time limit, because the large case may take long. A child that cannot
    // start also makes this false.
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return false;
    const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
    // Anything else the child writes to standard output changes the field count and rejects the
    // whole result.
    if (v.size() != 5)
        return false;
    *f = {v[0].toDouble(), v[1].toDouble(), v[2].toLong(), v[3].toLong(), v[4].toLong()};
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KxApplication app(argc, argv);
    qRegisterMetaType<opensdk::RequestTask>();
    tmplhost::initResources();
    const QStringList args = QCoreApplication::arguments();
    // Child mode needs exactly the program name, the flag and a count; otherwise the first
    // argument is read as the parent's package count.
    if (args.size() == 3 && args.at(1) == QLatin1String("--child"))
        return child(args.at(2).toInt());

    const int packages = args.size() > 1 ? args.at(1).toInt() : 100000;
    Figures small, large;
    if (!run(QCoreApplication::applicationFilePath(), 10, &small) ||
        !run(QCoreApplication::applicationFilePath(), packages, &large)) {
        std::fprintf(stderr, "bench_chooser: a measuring process failed\n");
        return 1;
    }
    std::printf("%-36s %12s %12s %10s\n", "package chooser", "10",
                qPrintable(QString::number(packages)), "ratio");
    std::printf("%-36s %12.1f %12.1f %10.2f\n", "reply to list on screen (ms)", small.showMs,
                large.showMs, large.showMs / small.showMs);
    // Children print times to three decimals, so a very short scroll can arrive as 0.000; the
    // floor of 0.001 ms keeps the division finite.
    std::printf("%-36s %12.1f %12.1f %10.2f\n", "scroll to the end and back (ms)", small.scrollMs,
                large.scrollMs, large.scrollMs / qMax(small.scrollMs, 0.001));
    std::printf("%-36s %12ld %12ld %10.2f\n", "widgets in the chooser", small.widgets,
                large.widgets, double(large.widgets) / small.widgets);
    std::printf("%-36s %12.1f %12.1f %10.2f\n", "peak memory, reply built (MB)",
                small.replyKb / 1024.0, large.replyKb / 1024.0,
                double(large.replyKb) / small.replyKb);
    std::printf("%-36s %12.1f %12.1f %10.2f\n", "peak resident memory (MB)", small.peakKb / 1024.0,
                large.peakKb / 1024.0, double(large.peakKb) / small.peakKb);
    benchfigure::figure("chooser: reply to list on screen, 100 000 / 10 packages", "%.2f",
                        large.showMs / small.showMs);
    // A ratio near 1 means the widget count does not grow with the list: 60 widgets in both runs
    // give 1.00, while one more per package would give thousands.
    benchfigure::figure("chooser: widgets, 100 000 / 10 packages", "%.2f",
                        double(large.widgets) / small.widgets);
    benchfigure::figure("chooser: peak resident memory, 100 000 / 10 packages", "%.2f",
                        double(large.peakKb) / small.peakKb);
    return 0;
}
