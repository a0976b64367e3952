// Side-by-side measurements of the open-platform network path against servicesim on
// loopback: the manager's overhead over a bare QNetworkAccessManager, many requests in
// flight, and the cost of signing. Prints; never fails on time.

#include "benchfigure.h"
#include "kcoreapplication.h"
#include "kdownloadmgr.h"
#include "kdownloadparams.h"
#include "kdownloadtask.h"
#include "khostconfig.h"
#include "opensdk/network/kcloudplatnetworkproc.h"
#include "opensdk/network/kopenplatnetworkproc.h"
#include "opensdk/network/revavavanetworkmanager.h"
#include "servicesim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>

namespace
{

// Sends the same small request along three paths, one at a time, each helper blocking in a local
// event loop until its reply is in and returning the total nanoseconds. main interleaves these
// helpers in blocks, then loads the manager with parallel requests, and finally times the signing
// procedures without any network. The simulator must be running before the first request and is
// stopped after the last measurement. The manager and the bare access manager live through all
// blocks, so connections opened in the warm-up can be reused.
qint64 viaManager(REvavAvaNetworkManager& mgr, const opensdk::RequestParam& p, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QEventLoop loop;
        // The signal is not matched to a request id, so the loop ends at whichever request
        // finishes first. This helper therefore needs a manager with nothing else in flight.
        auto c = QObject::connect(&mgr, &REvavAvaNetworkManager::requestFinished, &loop,
                                  [&loop](const opensdk::RequestTask&) { loop.quit(); });
        mgr.request(p);
        loop.exec();
        QObject::disconnect(c);
    }
    return timer.nsecsElapsed();
}

// One task object is attached to a newly created download in each pass, so the figure includes
// creating and attaching but not building the task object.
qint64 viaDownloadTask(const QString& url, int count)
{
    KDownloadTask task;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QEventLoop loop;
        auto c = QObject::connect(&task, &KDownloadTask::onSuccess, &loop, &QEventLoop::quit);
        // Errors end the wait too, so a failed download cannot hang the bench; its time is counted
        // like that of a successful one.
        auto e = QObject::connect(&task, &KDownloadTask::onError, &loop, &QEventLoop::quit);
        KDownloadParams params;
        params.setUrl(url);
        task.attach(KDownloadMgr::defaultInstance()->createTask(params), nullptr);
        task.run();
        loop.exec();
        QObject::disconnect(c);
        QObject::disconnect(e);
    }
    return timer.nsecsElapsed();
}

// Gives the baseline for both other paths. Reading and decoding the JSON is part of the timed
// work, so the ratio does not charge the manager for parsing its reply.
qint64 viaBareNam(QNetworkAccessManager& nam, const QUrl& url, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QNetworkReply* reply = nam.get(QNetworkRequest(url));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // The same digest the procedure makes of its reply.
        QJsonDocument::fromJson(reply->readAll()).object().toVariantMap();
        // Deletion is deferred to a later pass of an event loop, normally the one that waits for
        // the next request, so that small cost is inside the timing as well.
        reply->deleteLater();
    }
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    // Points configuration lookups at an empty temporary directory, so the settings of whoever
    // runs the bench do not affect the result. It is set before the application object so that
    // nothing reads the usual location first.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KCoreApplication app(argc, argv); // the procedures reach host services through it

    QTemporaryDir data;
    // This is the reply body for all the timed requests; the simulator receives the directory as
    // its dataDir. The file is closed before the server starts, so its content is flushed by then.
    QFile small(data.filePath("small.json"));
    small.open(QIODevice::WriteOnly);
    small.write(R"({"status":0,"msg":"ok","power":["scope.userInfo"]})");
    small.close();
    ServiceSim::Options options;
    options.dataDir = data.path().toStdString();
    options.credentials = {"bench-id", "bench-secret", "bench-open-id", "bench-open-secret"};
    ServiceSim sim(options);
    if (!sim.start(0)) {
        std::fprintf(stderr, "servicesim did not start: %s\n", sim.lastError().c_str());
        return 1;
    }
    // Read only after start() has succeeded, since every request address below is built from it.
    const QString base = QString::fromStdString(sim.baseUrl());

    // 1. Sequential small requests, alternating blocks so drift hits both sides alike.
    REvavAvaNetworkManager mgr;
    QNetworkAccessManager nam;
    opensdk::RequestParam p;
    p.type = 11;
    p.host = base;
    p.path = "/cdn/small.json";
    const QUrl url(base + "/cdn/small.json");
    viaManager(mgr, p, 50); // warm-up: connections, procedure objects
    viaBareNam(nam, url, 50);
    viaDownloadTask(url.toString(), 50);
    // For profiling one path alone: BENCH_ONLY=manager|bare|task runs 3000 of it and stops.
    const QByteArray only = qgetenv("BENCH_ONLY");
    if (!only.isEmpty()) {
        // Any value other than manager or bare selects the download task path. The warm-up has
        // already run, so the single path starts in the same state as in the full comparison.
        const qint64 ns = only == "manager" ? viaManager(mgr, p, 3000)
                          : only == "bare"  ? viaBareNam(nam, url, 3000)
                                            : viaDownloadTask(url.toString(), 3000);
        std::printf("%s: %.1f us/request\n", only.constData(), ns / 3000.0 / 1000.0);
        return 0;
    }
    qint64 managerNs = 0, bareNs = 0, taskNs = 0;
    // Twenty blocks of 50, each round in another order, so that neither side always
    // runs right after the other.
    for (int block = 0; block < 20; ++block) {
        for (int k = 0; k < 3; ++k) {
            // Adding the block number rotates the order: block 0 runs manager, bare, task; block 1
            // bare, task, manager; block 2 task, manager, bare. Each path still gets one block of
            // 50 per round.
            switch ((block + k) % 3) {
            case 0:
                managerNs += viaManager(mgr, p, 50);
                break;
            case 1:
                bareNs += viaBareNam(nam, url, 50);
                break;
            default:
                taskNs += viaDownloadTask(url.toString(), 50);
            }
        }
    }
    std::printf("sequential 1000 small requests through KDownloadTask alone: %.1f us/request, "
                "ratio to bare %.3f\n",
                taskNs / 1000.0 / 1000.0, double(taskNs) / double(bareNs));
    // Twenty blocks of 50 make 1000 requests, so the first division gives nanoseconds per request
    // and the second microseconds: 250,000,000 ns prints as 250.0. With 200.0 for the bare side
    // the ratio would be 1.250, above the goal.
    std::printf("sequential 1000 small requests: manager %.1f us/request, bare "
                "QNetworkAccessManager %.1f us/request, ratio %.3f (goal <= 1.15)\n",
                managerNs / 1000.0 / 1000.0, bareNs / 1000.0 / 1000.0,
                double(managerNs) / double(bareNs));
    benchfigure::atMost("network: 1000 sequential requests, manager / bare", "%.3f",
                        double(managerNs) / double(bareNs), 1.15);
    benchfigure::figure("network: KDownloadTask alone / bare", "%.3f",
                        double(taskNs) / double(bareNs));

    // 2. 200 requests in flight at once, each reported once.
    QSet<QString> ids, reported;
    int duplicates = 0;
    QEventLoop loop;
    QObject::connect(&mgr, &REvavAvaNetworkManager::requestFinished,
                     [&](const opensdk::RequestTask& task) {
                         // A set swallows repeats, so they have to be counted before the insert.
                         if (reported.contains(task.id))
                             ++duplicates;
                         reported.insert(task.id);
                         // A repeated id does not enlarge the set, so it cannot stand in for a
                         // missing one: 199 distinct ids and one repeat keep the loop waiting for
                         // the 200th.
                         if (reported.size() == ids.size())
                             loop.quit();
                     });
    QElapsedTimer timer;
    // Started before the requests are issued, so the printed time covers queuing all 200 as well
    // as waiting for them.
    timer.start();
    for (int i = 0; i < 200; ++i)
        ids.insert(mgr.request(p));
    loop.exec();
    std::printf("200 requests in flight: %lld ms, %d reported, %d duplicates, all finished: "
                "%s\n",
                timer.elapsed(), int(reported.size()), duplicates, reported == ids ? "yes" : "no");
    // Equal sets show that no id is missing or unknown, and the counter shows that none came
    // twice; neither test alone proves both.
    const bool once = reported == ids && duplicates == 0;
    benchfigure::print("network: 200 requests in flight, each reported once", once ? "yes" : "no",
                       "yes", once);

    // 3. Signing, both schemes.
    KCloudPlatNetworkProc cloud;
    KOpenPlatNetworkProc open;
    const QByteArray content = "/oauthapi/v2/authorize?response_type=code&appid=ds_app&"
                               "autologin=true&redirect_uri=&scope=get_user_info,pay_order&"
                               "state=null";
    const QString body = R"({"appid":"app_allmodes","power":["scope.userInfo"],"userid":10001})";
    const int rounds = 20000;
    timer.restart();
    for (int i = 0; i < rounds; ++i) {
        // A new parameter object for each round keeps one signature from piling onto the last. Its
        // construction, and the two key getters in the call below, are part of the measured time.
        KDownloadParams download;
        cloud.addSignature(&download, cloud.accessId(), cloud.secretKey(), content);
    }
    // Nanoseconds become microseconds and then a per-call mean: 100 ms for 20 000 signatures is 5
    // us.
    const double qelUs = timer.nsecsElapsed() / 1000.0 / rounds;
    timer.restart();
    for (int i = 0; i < rounds; ++i) {
        KDownloadParams download;
        // This scheme is given the path, the method and the body separately, where the other
        // receives one prepared string, so the two times include different amounts of assembly.
        open.addOpenPlatSignature(&download, "/app/empower", "PUT", body);
    }
    const double openUs = timer.nsecsElapsed() / 1000.0 / rounds;
    std::printf("signing: QEL-2 %.2f us, open platform %.2f us (goal < 20 us each)\n", qelUs,
                openUs);
    benchfigure::below("network: signing, QEL-2", "%.2f us", qelUs, 20, " us");
    benchfigure::below("network: signing, open platform", "%.2f us", openUs, 20, " us");
    sim.stop();
    return 0;
}
