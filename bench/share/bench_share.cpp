// From a Share Template click to its loading page on screen, side by side with showing a
// bare frameless window of the same size (what any pop-up costs). Prints both medians
// and their ratio; the goal for the click is under 50 ms.

#include "benchfigure.h"
#include "core/kmodulepath.h"
#include "ribbon/ksharecommand.h"
#include "ribbon/ksharetemplatewidget.h"

#include "kapplication.h"
#include "kcoredocumentimpl.h"
#include "khostconfig.h"
#include "kmainwindow.h"
#include "kpluginssettings.h"
#include "kxlsxwriter.h"
#include "servicesim.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tmplhost;

namespace
{

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    KxApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sheetapp"));
    setModulePath(QStringLiteral(TMPLHOST_PLUGIN_DIR));

    // The lookup answers late, so every round measures the loading page alone.
    ServiceSim sim;
    if (!sim.start(0))
        return 1;
    ServiceSim::Fault slow;
    slow.path = "/super_mb/v1/mb_id_by_script_id";
    slow.delayMs = 2000;
    sim.addFault(slow);
    {
        KPluginsSettings settings;
        settings.setValue(QStringLiteral("tmplhostopts/template_service_url"),
                          QString::fromStdString(sim.baseUrl()));
    }

    const QString path = config.filePath(QStringLiteral("template.xlsx"));
    samples::writeXlsx(path, samples::budgetWorkbook(QStringLiteral("20230817")));
    KxMainWindow* window = app.createMainWindow();
    if (!QTest::qWaitForWindowExposed(window) || !app.openWorkbook(path, window))
        return 1;
    KShareCommand share(window, nullptr);

    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 25;
    std::vector<double> click, bare;
    for (int i = 0; i < rounds; ++i) {
        // Alternate the two, so drift in the machine's load hits both alike.
        QElapsedTimer t;
        t.start();
        share.onTriggered();
        KShareTemplateWidget* w = share.shareWidget();
        if (!w || !QTest::qWaitForWindowExposed(w) || w->currentPage() != w->loadingPage())
            return 1;
        click.push_back(t.nsecsElapsed() / 1e6);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        t.restart();
        auto* plain = new QWidget(window, Qt::Window | Qt::FramelessWindowHint);
        plain->setFixedSize(420, 224);
        plain->show();
        if (!QTest::qWaitForWindowExposed(plain))
            return 1;
        bare.push_back(t.nsecsElapsed() / 1e6);
        delete plain;
        QTest::qWait(20);
    }
    const double c = median(click), b = median(bare);
    std::printf(
        "share click to loading page on screen: median %.2f ms over %d rounds (goal < 50 ms)\n", c,
        rounds);
    std::printf("bare window of the same size shown:   median %.2f ms\n", b);
    std::printf("ratio click / bare window: %.2f\n", b > 0 ? c / b : 0.0);
    benchfigure::below("share: click to loading page on screen", "%.2f ms", c, 50, " ms");
    benchfigure::figure("share: click / bare window shown", "%.2f", b > 0 ? c / b : 0.0);
    for (KCoreDocument* d : app.workbooks())
        app.closeWorkbook(d);
    delete window;
    sim.stop();
    return 0;
}
