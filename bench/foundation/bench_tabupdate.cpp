// The tab's update() runs on every command-state refresh. With the template id of the
// active workbook cached it should stay under 1 µs a call. Prints ns/call, the ratio
// to the goal, and the ratio to a bare KCommand::setVisible() measured alongside.

#include "benchfigure.h"
#include "core/kmodulepath.h"
#include "ribbon/kzuzevareduradtabcommand.h"
#include "servicemanager/kservicemanager.h"

#include "kapplication.h"
#include "kcommands.h"
#include "kcoredocumentimpl.h"
#include "kmainwindow.h"
#include "kxlsxwriter.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace tmplhost;

namespace
{

// Times a callable in seven rounds and keeps the lowest average, since interruptions from other
// work can only make a round slower. main uses it only once a chain of setup steps has held: a
// window with a header bar, a sample workbook opened in it, and the tab found and showing. Each
// step relies on the one before and ends the run with 1 on failure, so no figure is printed for a
// tab in the wrong state. The same tab then serves both measurements.
template <typename F> double bestNsPerCall(F&& f, int calls)
{
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < calls; ++i)
            f();
        best = std::min(best, double(t.nsecsElapsed()) / calls);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin while the application object is built, so this has to come
    // first. A display or platform already set in the environment is left alone.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KxApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sheetapp"));
    setModulePath(QStringLiteral(TMPLHOST_PLUGIN_DIR));
    KServiceManager::instance();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("template.xlsx"));
    samples::writeXlsx(path, samples::budgetWorkbook(QStringLiteral("20230817")));
    KxMainWindow* window = app.createMainWindow();
    KxApplication::setCurrentMainWindow(window);
    // qWaitFor keeps events running while it polls, which lets a header bar that is made late
    // appear; its default limit is five seconds.
    if (!QTest::qWaitFor([window] { return window->headerBar() != nullptr; })) {
        std::fprintf(stderr, "bench_tabupdate: no header bar\n");
        return 1;
    }
    QString error;
    if (!app.openWorkbook(path, window, &error)) {
        std::fprintf(stderr, "bench_tabupdate: %s\n", qPrintable(error));
        return 1;
    }
    auto* tab = qobject_cast<KZuzevAreduradTabCommand*>(
        window->commands()->command(QStringLiteral("kreruroduvevidtab")));
    if (!tab) {
        std::fprintf(stderr, "bench_tabupdate: no tab\n");
        return 1;
    }
    tab->update(); // fills the registry's cache
    // A hidden tab would mean update() did not recognise the workbook, and the loop below would
    // time a different outcome.
    if (!tab->isVisible()) {
        std::fprintf(stderr, "bench_tabupdate: the tab does not show for a template workbook\n");
        return 1;
    }

    const int calls = 200000;
    const double update = bestNsPerCall([tab] { tab->update(); }, calls);
    // The tab is already visible here, so this repeats a state that is set. With 250 ns for
    // update() and 50 ns here, the output shows 0.250 of the goal and a ratio of 5.00.
    const double bare = bestNsPerCall([tab] { tab->setVisible(true); }, calls);
    std::printf("tab update() with cached template id: %.1f ns/call\n", update);
    std::printf("  ratio to the 1000 ns goal: %.3f (%s)\n", update / 1000.0,
                update < 1000.0 ? "met" : "NOT met");
    std::printf("  ratio to a bare setVisible(): %.2f (%.1f ns/call)\n", update / bare, bare);
    benchfigure::below("ribbon: tab update() with cached template id", "%.1f ns", update, 1000,
                       " ns");
    return 0;
}
