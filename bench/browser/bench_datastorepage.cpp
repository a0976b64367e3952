// A data-store reply from servicesim to a real page, end to end (run under xvfb-run):
// from the page's OpenPlatform.GetDataStoreFuncsDataByTime call until its callback holds
// the JSON.parse'd answer, beside the same page fetching the same body from the same
// server itself (fetch, then JSON.parse), for replies of 10 KB, 100 KB, 1 MB and 10 MB.
// Rounds alternate between the two; medians. Also the peak resident memory of this
// process (the host, where the answer is built) while a 10 MB answer is delivered,
// above its level before the call, and the page process's beside it.
//   bench_datastorepage [ROUNDS_AT_1MB]   (default 9)
// Goals: plug-in / fetch <= 2 at 1 MB; 10 MB <= 11 x the 1 MB time; host peak
// <= 14 x the reply size.

#include "benchfigure.h"
#include "kjsextensionfactory.h"
#include "kpageextension.h"
#include "kxjsapibrowserwidget.h"

#include "kaccountsdk.h"
#include "kapplication.h"
#include "khostconfig.h"
#include "kmainwindow.h"
#include "kpluginssettings.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "opensdk/network/revavavanetworkmanager.h"
#include "scripthost/kauthapiimpl.h"
#include "scripthost/kxjstemplatebrowserwidget.h"
#include "servicemanager/kservicemanager.h"
#include "servicesim.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tmplhost;

namespace
{

// The same id goes to the simulator's sign-in and grants, the plug-in's login info and the local
// grant, so they must stay in step.
const char kUser[] = "10001";
const char kAppId[] = "AK31415926BDFHJM";

// finish() stores the result before it changes the title, because the title change is what wakes
// once(), which then reads results. The count in the title makes each one new: setting an
// unchanged title would raise no signal. Both timers stop after JSON.parse and the row check. The
// plug-in route finds the rows one level deeper, at result.data.data.rows, than the fetched body
// does.
const char kPage[] = R"(<!doctype html><html><body><script>
window.results = [];
function finish(tag, t0, ok, len) {
  results.push({tag: tag, ms: performance.now() - t0, ok: ok, len: len});
  document.title = 'done ' + results.length;
}
function viaPlugin() {
  const t0 = performance.now();
  OpenPlatform.GetDataStoreFuncsDataByTime('stock', '600000.SH', 'close', '2025-01-01',
      '2025-12-31', function (text) {
    const answer = JSON.parse(text);
    const rows = answer.code === 0 && answer.result.error_code === 'SUCCESS' &&
        answer.result.data.data.rows;
    finish('plugin', t0, !!(rows && rows.length), text.length);
  });
}
function viaFetch() {
  const t0 = performance.now();
  fetch('/bench/body', {cache: 'no-store'}).then(function (r) { return r.text(); })
    .then(function (text) {
      const reply = JSON.parse(text);
      finish('fetch', t0, !!(reply.data && reply.data.rows.length), text.length);
    });
}
</script></body></html>)";

// A year of daily closes for as many securities as it takes: a reply of about `bytes`.
std::string replyOf(size_t bytes)
{
    // Rows are added until the text reaches the asked size, so the result overshoots by at most
    // one row and the three closing brackets. Row 250, for example, is 600001.SH on 2025-11-27 at
    // 10.35. Days stop at 28, so each date exists in its month.
    std::string body = "{\"code\":0,\"msg\":\"success\",\"data\":{\"rows\":[";
    char row[160];
    for (int i = 0; body.size() < bytes; ++i) {
        std::snprintf(row, sizeof row,
                      "%s{\"wind_code\":\"%06d.SH\",\"date\":\"2025-%02d-%02d\",\"close\":%.2f,"
                      "\"volume\":%d}",
                      i ? "," : "", 600000 + i / 250, 1 + i % 12, 1 + i % 28,
                      7.85 + (i % 997) * 0.01, 12000000 + i);
        body += row;
    }
    body += "]}}";
    return body;
}

// Takes a copy, so sorting leaves the caller's samples in order. With an even count it gives the
// upper of the two middle values: index 2 of 4.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Reads one kB figure from the process's status file; pid 0 means this process. The field name
// must include its colon, since the number is what follows it: "VmRSS:   2048 kB" gives 2048.
// Returns -1 when the file can't be opened or has no such field.
qint64 statusKb(qint64 pid, const char* field)
{
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Sets the peak ("VmHWM") back to the current resident size.
bool resetPeak(qint64 pid)
{
    // The file object closes on return, which flushes the write, so the reset is requested before
    // the caller goes on.
    QFile f(pid ? QStringLiteral("/proc/%1/clear_refs").arg(pid)
                : QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The defaults stand for "no answer": ms stays -1 and ok false when the callback didn't report in
// time. The peaks stay 0 unless memory was asked for.
struct Round {
    double ms = -1;
    bool ok = false;
    qint64 hostPeakKb = 0;   // above the level before the call
    qint64 renderPeakKb = 0; // the page's process, likewise
};

// One call from the page (viaPlugin or viaFetch); waits for its callback.
Round once(QWebEnginePage* page, const char* function, bool memory)
{
    Round r;
    const qint64 render = page->renderProcessPid();
    qint64 hostBefore = 0, renderBefore = 0;
    // The level is read first and the peak reset after it, so the high-water mark read after the
    // call belongs to this call and not to an earlier, larger one.
    if (memory) {
        hostBefore = statusKb(0, "VmRSS:");
        renderBefore = statusKb(render, "VmRSS:");
        resetPeak(0);
        resetPeak(render);
    }
    // With 3 results so far, this call's answer is the fourth and its title "done 4".
    const int before = pagefakes::runScript(page, QStringLiteral("results.length")).toInt();
    QEventLoop loop;
    const QString want = QStringLiteral("done %1").arg(before + 1);
    // Connected before the script is started, so a quick answer can't be missed. Other titles are
    // ignored.
    const auto conn =
        QObject::connect(page, &QWebEnginePage::titleChanged, &loop, [&](const QString& title) {
            if (title == want)
                loop.quit();
        });
    // Ends the wait after a minute if no answer comes. The loop is the timer's context object, so
    // a timer still pending when this function returns does not fire.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // Only queues the call; the page runs it in its own process while the loop below turns.
    page->runJavaScript(QStringLiteral("%1()").arg(QLatin1String(function)));
    loop.exec();
    QObject::disconnect(conn);
    // Read before the result is fetched from the page, so that traffic adds nothing to the peaks.
    if (memory) {
        r.hostPeakKb = statusKb(0, "VmHWM:") - hostBefore;
        r.renderPeakKb = statusKb(render, "VmHWM:") - renderBefore;
    }
    const QVariantMap last =
        pagefakes::runScript(page, QStringLiteral("results[results.length - 1]")).toMap();
    // After a timeout the last entry belongs to an earlier call. The count tells the two apart,
    // and the defaults of Round then stand.
    if (pagefakes::runScript(page, QStringLiteral("results.length")).toInt() == before + 1) {
        r.ms = last.value(QStringLiteral("ms")).toDouble();
        r.ok = last.value(QStringLiteral("ok")).toBool();
    }
    return r;
}

// Puts the session the simulator issued into the plug-in's account, so both sides hold the same
// one. The simulator must already be running.
void signIn(ServiceSim& sim)
{
    const std::string session = sim.signIn(kUser, "demo10001");
    kacctoutsdk::KLoginInfo info;
    info.userId = kUser;
    info.sessionId = QString::fromStdString(session);
    info.nickname = QStringLiteral("Lin Yue");
    info.loginType = 1;
    kacctoutsdk::KUserInfo user;
    user.userId = kUser;
    user.displayName = info.nickname;
    kacctoutsdk::KAccountSdkProxy::instance()
        ->getAccount(QStringLiteral("revavava"))
        ->setAccount(info, user);
}

} // namespace

int main(int argc, char** argv)
{
    KxJsapiBrowserWidget::prepareApplication();
    QTemporaryDir config;
    // Set before the application object exists and before any setting is written, so configuration
    // kept under this path lands in a temporary directory that is removed at exit.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    KxApplication app(argc, argv);
    // At least 3 rounds; an argument that is not a number reads as 0 and so becomes 3 too.
    const int roundsAt1M = argc > 1 ? std::max(3, atoi(argv[1])) : 9;

    ServiceSim::Options options;
    // These four values are written to the host configuration below and must match it there.
    options.credentials = {"bench-cloud-id", "bench-cloud-secret", "bench-open-id",
                           "bench-open-secret"};
    ServiceSim sim(options);
    if (!sim.start(0)) {
        std::fprintf(stderr, "servicesim did not start\n");
        return 1;
    }
    // Read after the start. The settings, the page's address and its own fetch all use this one
    // origin.
    const QString base = QString::fromStdString(sim.baseUrl());
    KHostConfig::setValue("sheetapp.ini", "installation/version", "12.1.0.99");
    KHostConfig::setValue("sheetapp.ini", "credentials/account_access_id", "bench-cloud-id");
    KHostConfig::setValue("sheetapp.ini", "credentials/account_secret_key", "bench-cloud-secret");
    KHostConfig::setValue("sheetapp.ini", "credentials/openplat_access_id", "bench-open-id");
    KHostConfig::setValue("sheetapp.ini", "credentials/openplat_secret_key", "bench-open-secret");
    KHostConfig::setValue("sheetapp.ini", "domains/openapi", base);
    KHostConfig::setValue("sheetapp.ini", "domains/openmob", base);
    {
        KPluginsSettings settings;
        // The page comes from the data store's own origin: it gets "OpenPlatform".
        settings.setValue("tmplhostopts/datastore_url", base);
    }
    sim.setGrants(kUser, kAppId, {"scope.userInfo"});
    KxApplication::setJsExtentionFactory(KJsExtentionFactory::instance());
    KServiceManager* manager = KServiceManager::instance();
    KxMainWindow* window = app.createMainWindow();
    signIn(sim);
    auto* auth = manager->authApi()->authManager();
    // Lets the requests begun by signing in finish, for at most 500 turns of up to 10 ms each. The
    // grant is set only afterwards, so that none of their answers can come later and replace it.
    for (int idle = 0; auth->networkManager()->pendingCount() > 0 && idle < 500; ++idle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    auth->setLocalAuth(kUser, "scope.userInfo", 1);

    // Serves the bench page from the simulator's own origin, which lets its relative fetch reach
    // /bench/body. The object is kept because it is added again for each size.
    ServiceSim::Fault page;
    page.path = "/bench/page.html";
    page.method = "GET";
    page.replaceBody = true;
    page.body = kPage;
    page.contentType = "text/html";
    sim.addFault(page);

    auto* widget = new KxJsTemplateBrowserWidget(window->pluginParentWidget());
    bool loaded = false;
    // Once true, the flag stays true, even if a later load fails. It is connected before the
    // address is set.
    QObject::connect(widget, &KxJsapiBrowserWidget::loadFinished, widget,
                     [&loaded](bool ok) { loaded = loaded || ok; });
    // On screen: a hidden page's loading is throttled, which would slow its own fetch.
    window->resize(1200, 800);
    window->show();
    widget->resize(800, 600);
    widget->show();
    widget->setUrl(base + "/bench/page.html");
    widget->ensureBrowserCreated();
    QElapsedTimer wait;
    wait.start();
    while (!loaded && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QWebEnginePage* webPage = widget->page();
    // Without the object viaPlugin() would throw before reaching its callback, and each such call
    // would wait out its full minute.
    if (!loaded || pagefakes::runScript(webPage, "typeof OpenPlatform").toString() !=
                       QLatin1String("object")) {
        std::fprintf(stderr, "bench: the page did not load with OpenPlatform\n");
        return 1;
    }

    struct Size {
        const char* name;
        size_t bytes;
        int rounds;
    };
    // With the default of 9 this makes 27, 18, 9 and 4 rounds. The largest size never gets fewer
    // than 3.
    const Size sizes[] = {{"10 KB", 10 * 1024, roundsAt1M * 3},
                          {"100 KB", 100 * 1024, roundsAt1M * 2},
                          {"1 MB", 1024 * 1024, roundsAt1M},
                          {"10 MB", 10 * 1024 * 1024, std::max(3, roundsAt1M / 2)}};
    double pluginAt1M = 0, fetchAt1M = 0, pluginAt10M = 0;
    qint64 hostPeak10M = 0, renderPeak10M = 0, fetchRenderPeak10M = 0;
    bool allOk = true;
    std::printf("page call to parsed answer (medians; plug-in, page's own fetch, ratio):\n");
    for (const Size& size : sizes) {
        const std::string body = replyOf(size.bytes);
        // Drops the previous size's bodies, and the page with them, which is why the page is added
        // back.
        sim.clearFaults();
        sim.addFault(page);
        // The first path answers the plug-in's request, the second the page's own fetch; both get
        // the identical body.
        for (const char* path : {"/auth/v1/qel_time_data_auth", "/bench/body"}) {
            ServiceSim::Fault f;
            f.path = path;
            f.replaceBody = true;
            f.body = body;
            // A type the simulator's server does not compress: both routes read the same
            // bytes off the wire (the page would ask for brotli, the network manager for
            // gzip, and the simulator's brotli is slower than any of this).
            f.contentType = "application/json; charset=utf-8";
            sim.addFault(f);
        }
        // Memory is measured for the largest size only; the other rounds skip the reads of /proc.
        const bool big = size.bytes >= 10 * 1024 * 1024;
        // Warm both paths once, then alternate which goes first.
        once(webPage, "viaPlugin", false);
        once(webPage, "viaFetch", false);
        std::vector<double> plugin, fetched;
        std::vector<qint64> hostPeaks, renderPeaks, fetchRenderPeaks;
        for (int r = 0; r < size.rounds; ++r) {
            for (int k = 0; k < 2; ++k) {
                // Round 0 runs plug-in then fetch, round 1 fetch then plug-in, so neither route
                // always has the warmer turn.
                const bool viaPlugin = (r + k) % 2 == 0;
                const Round one = once(webPage, viaPlugin ? "viaPlugin" : "viaFetch", big);
                // One missing or empty answer in a measured round makes the whole run fail; the
                // warm-up calls don't count.
                allOk = allOk && one.ok && one.ms >= 0;
                (viaPlugin ? plugin : fetched).push_back(one.ms);
                // The host's peak is kept for the plug-in route alone, the page process's for
                // both, so the two can be compared.
                if (big && viaPlugin) {
                    hostPeaks.push_back(one.hostPeakKb);
                    renderPeaks.push_back(one.renderPeakKb);
                } else if (big) {
                    fetchRenderPeaks.push_back(one.renderPeakKb);
                }
            }
        }
        const double p = median(plugin), f = median(fetched);
        std::printf("  %-6s (%.2f MB): %9.2f ms  %9.2f ms  ratio %.2f\n", size.name,
                    body.size() / 1048576.0, p, f, f > 0 ? p / f : 0.0);
        // Compares the requested size, not the built body's, which is slightly larger.
        if (size.bytes == 1024 * 1024) {
            pluginAt1M = p;
            fetchAt1M = f;
        }
        if (big) {
            pluginAt10M = p;
            // Peaks are reported as the worst round rather than the median.
            auto maxOf = [](const std::vector<qint64>& v) {
                return v.empty() ? qint64(0) : *std::max_element(v.begin(), v.end());
            };
            hostPeak10M = maxOf(hostPeaks);
            renderPeak10M = maxOf(renderPeaks);
            fetchRenderPeak10M = maxOf(fetchRenderPeaks);
        }
        char what[96];
        std::snprintf(what, sizeof what, "data-store page: plug-in / fetch, %s", size.name);
        if (size.bytes == 1024 * 1024)
            benchfigure::atMost(what, "%.3f", f > 0 ? p / f : 0.0, 2.0);
        else
            benchfigure::figure(what, "%.3f", f > 0 ? p / f : 0.0);
    }
    const double growth = pluginAt1M > 0 ? pluginAt10M / pluginAt1M : 0.0;
    // 10240, the unit of the peaks: a peak of 102400 kB is 10 times the reply.
    const double tenMb = 10.0 * 1024 * 1024 / 1024; // in KB
    std::printf("  every answer arrived and parsed: %s\n", allOk ? "yes" : "NO");
    std::printf("plug-in at 1 MB / fetch at 1 MB: %.3f (goal <= 2)\n",
                fetchAt1M > 0 ? pluginAt1M / fetchAt1M : 0.0);
    std::printf("plug-in at 10 MB / at 1 MB: %.2f (goal <= 11)\n", growth);
    std::printf("peak resident memory above the level before the call, 10 MB reply:\n"
                "  host process %.1f MB = %.2f x the reply (goal <= 14); page process %.1f MB"
                " (%.2f x; the page's own fetch %.1f MB, %.2f x)\n",
                hostPeak10M / 1024.0, hostPeak10M / tenMb, renderPeak10M / 1024.0,
                renderPeak10M / tenMb, fetchRenderPeak10M / 1024.0, fetchRenderPeak10M / tenMb);
    benchfigure::atMost("data-store page: plug-in time 10 MB / 1 MB", "%.2f", growth, 11.0);
    benchfigure::atMost("data-store page: host peak memory / reply size, 10 MB", "%.2f",
                        hostPeak10M / tenMb, 14.0);
    benchfigure::figure("data-store page: page process peak / reply size, 10 MB", "%.2f",
                        renderPeak10M / tenMb);

    // The views go before the service manager, and all of them before the application object. No
    // event loop runs any more, so deferred deletions are carried out by hand, while the simulator
    // is still up.
    delete widget;
    delete window;
    KServiceManager::destroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sim.stop();
    // The exit code reflects the answers, not the goals: a slow run in which every answer parsed
    // still returns 0.
    return allOk ? 0 : 1;
}
