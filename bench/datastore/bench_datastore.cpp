// Data-store client benchmarks, printed side by side:
//  - 100 overlapping calls from one page object against servicesim: all answered once
//    each, the time until the last answer, and the cost per call against the same
//    requests sent by a bare QNetworkAccessManager (goal: within 1.2 x);
//  - building one answer of a 1 MB reply, beside jsoncpp's parse alone (goal: within
//    1.3 x) and Qt's own parse and write of the same body.
// Run: build/bin/bench_datastore [rounds]

#include "benchfigure.h"
#include "datastore/kdatastoreapiimpl.h"
#include "kaccountsdk.h"
#include "kapplication.h"
#include "khostconfig.h"
#include "kmainwindow.h"
#include "kpagecallfakes.h"
#include "kpluginssettings.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "opensdk/network/revavavanetworkmanager.h"
#include "referenceanswer.h"
#include "scripthost/kauthapiimpl.h"
#include "scripthost/kcomobject.h"
#include "scripthost/kopenjsapi.h"
#include "servicemanager/kservicemanager.h"
#include "servicesim.h"

#include <json/reader.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tmplhost;

namespace
{

// Also the divisor of the per-call costs in main. The figure label printed there spells out 100 by
// itself, so a change here has to be made in that text too.
const int kCalls = 100;

// Counts twice: calls shows whether this one callback was answered exactly once, while the shared
// total tells pageRound when to stop waiting. The total alone could not tell a call answered twice
// from two calls answered once.
class Callback final : public pagefakes::StackCallback
{
public:
    HRESULT call(VARIANT*, int) override
    {
        ++calls;
        ++*answered;
        return S_OK;
    }
    int calls = 0;
    // Has to be set before the callback is handed out: call() writes through it without a null
    // check.
    int* answered = nullptr;
};

// The vector holds plain VARIANTs and frees nothing they own; whoever fills it clears the entries.
class Args final : public IKJsArgumentList
{
public:
    std::vector<VARIANT> values;
    int count() const override { return int(values.size()); }
    VARIANT* at(int i) const override { return const_cast<VARIANT*>(&values[size_t(i)]); }
};

// Drops the direct result of invoke, since the round is judged by the callbacks alone.
class Sink final : public IKJsResultSink
{
public:
    void setResult(VARIANT*) override {}
};

VARIANT text(const wchar_t* s)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // Copies unit by unit because wchar_t is wider than 16 bits on Linux while the BSTR is built
    // from 16-bit units. This holds for characters of the basic plane, which is all the callers
    // pass. The caller owns the string and frees it with VariantClear.
    std::u16string u(s, s + wcslen(s));
    v.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(u.data()), uint32_t(u.size()));
    return v;
}

VARIANT integer(int n)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

// The counter comes by reference because handlers run inside processEvents raise it while the loop
// is watching. False means the target was not reached within timeoutMs.
bool waitFor(const int& counter, int target, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (counter < target && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return counter >= target;
}

// One round through the page object: ms until the last answer; -1 when any call was
// not answered exactly once.
double pageRound(IJSExtentionObjectHandler* page)
{
    // Sized once and never grown: the page object is given the address of each element.
    std::vector<Callback> callbacks(kCalls);
    int answered = 0;
    QElapsedTimer t;
    t.start();
    // The loop runs no events itself between calls; answers are waited for only after the last
    // invoke, which is what makes the calls overlap.
    for (Callback& cb : callbacks) {
        cb.answered = &answered;
        Args args;
        args.values = {text(L"600000"), text(L"stock"), integer(1), integer(10)};
        VARIANT f;
        VariantInit(&f);
        f.vt = VT_UNKNOWN;
        f.punkVal = &cb;
        args.values.push_back(f);
        Sink sink;
        page->invoke(nullptr, 13, nullptr, &args, &sink, nullptr);
        // Clears the four arguments made here but not the fifth. No reference was added for the
        // callback's VARIANT, so clearing it would release one too many and upset the refs check
        // below.
        for (int i = 0; i < 4; ++i)
            VariantClear(&args.values[size_t(i)]);
    }
    const bool ok = waitFor(answered, kCalls);
    // The clock is read before the deferred deletions, so clean-up is not charged to the round.
    // They are carried out before the check, so that objects waiting to be deleted no longer count
    // when refs is compared with 1.
    const double ms = t.nsecsElapsed() / 1e6;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const Callback& cb : callbacks)
        if (cb.calls != 1 || cb.refs != 1)
            return -1;
    return ok ? ms : -1;
}

// The same requests by a bare network manager.
double bareRound(QNetworkAccessManager* nam, const QString& url, const QByteArray& cookie)
{
    int finished = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kCalls; ++i) {
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
        request.setRawHeader("Cookie", cookie);
        // The last four fields mirror the arguments pageRound passes (600000, stock, 1, 10), and
        // version repeats the one main configures. Keep them in step, or the ratio compares
        // different requests.
        const QJsonObject body{{"platform", "pc"},       {"source", "zivivad"},
                               {"version", "12.1.0.99"}, {"keyword", "600000"},
                               {"search_type", "stock"}, {"page_no", 1},
                               {"page_size", 10}};
        QNetworkReply* reply = nam->post(request, QJsonDocument(body).toJson());
        // Reads the body so that the reply is consumed here too. Qt emits finished for a failed
        // request as well, so this counts requests that ended.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &finished] {
            reply->readAll();
            ++finished;
            reply->deleteLater();
        });
    }
    const bool ok = waitFor(finished, kCalls);
    const double ms = t.nsecsElapsed() / 1e6;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok ? ms : -1;
}

// Takes a copy, so the caller's order stays. With an even count it returns the upper of the two
// middle values: of 4 it picks index 2, of 15 index 7. Empty input gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Both variables must be set before the application object exists, since Qt chooses its
    // platform while that is constructed. The temporary folder keeps the settings written below
    // out of the user's own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    KxApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which max turns into one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    ServiceSim sim;
    if (!sim.start(0)) {
        std::fprintf(stderr, "servicesim did not start\n");
        return 1;
    }
    const QString base = QString::fromStdString(sim.baseUrl());
    KHostConfig::setValue("sheetapp.ini", "installation/version", "12.1.0.99");
    KHostConfig::setValue("sheetapp.ini", "domains/openapi", base);
    {
        KPluginsSettings settings;
        settings.setValue("tmplhostopts/datastore_url", base);
    }
    // One session serves both paths: the page object gets it through the login info, the bare
    // manager as a cookie.
    const std::string session = sim.signIn("10001", "demo10001");
    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    kacctoutsdk::KLoginInfo info;
    info.userId = "10001";
    info.sessionId = QString::fromStdString(session);
    info.loginType = 1;
    kacctoutsdk::KAccountSdkProxy::instance()->getAccount("revavava")->setLoginInfo(info);
    auto* auth = KServiceManager::instance()->authApi()->authManager();
    // Lets requests already pending finish, so they do not run into the first round. The limit of
    // 500 passes keeps a stuck request from hanging the benchmark.
    int idle = 0;
    while (auth->networkManager()->pendingCount() > 0 && idle++ < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    auth->setLocalAuth("10001", "scope.userInfo", 1);

    auto* page = KComObject<KOpenJSApi>::create();
    QNetworkAccessManager nam;
    // Without a jar the manager adds and stores no cookies, so the Cookie header set in bareRound
    // is the only one sent.
    nam.setCookieJar(nullptr);
    const QString url = base + "/search/v1/qel_search";
    const QByteArray cookie = "qel_sid=" + QByteArray::fromStdString(session);

    // Warm both paths (connections, first-use URLs), then alternate which goes first.
    pageRound(page);
    bareRound(&nam, url, cookie);
    std::vector<double> pageMs, bareMs;
    bool allOnce = true;
    for (int r = 0; r < rounds; ++r) {
        double p, b;
        if (r % 2) {
            b = bareRound(&nam, url, cookie);
            p = pageRound(page);
        } else {
            p = pageRound(page);
            b = bareRound(&nam, url, cookie);
        }
        // A failed round is still stored as -1 and pulls the medians down, so the times mean
        // something only when allOnce held.
        allOnce = allOnce && p >= 0 && b >= 0;
        pageMs.push_back(p);
        bareMs.push_back(b);
    }
    const double p = median(pageMs), b = median(bareMs);
    std::printf("overlapping calls: %d per round, %d rounds, each answered once: %s\n", kCalls,
                rounds, allOnce ? "yes" : "NO");
    std::printf("  until the last answer: page object %.2f ms, bare network manager %.2f ms\n", p,
                b);
    // Milliseconds to microseconds, shared over the calls: a round of 25 ms gives 25 * 1000 / 100
    // = 250 us. As the calls overlap, this is a share of the round and not the latency of one
    // call.
    std::printf("  per call: %.1f us vs %.1f us, ratio %.3f (goal <= 1.2)\n", p * 1000 / kCalls,
                b * 1000 / kCalls, b > 0 ? p / b : 0.0);

    // One answer of a 1 MB reply (a year of daily closes): the whole answer, jsoncpp's
    // parse alone and Qt's own parse and write, interleaved in rotating order.
    QByteArray body = "{\"code\":0,\"msg\":\"success\",\"data\":{\"rows\":[";
    // Adds rows until the body reaches 1 MiB. The close rises by 0.01 a row (7.85 at first, 8.85
    // at row 100) and the volume by 1, so the numbers differ from row to row.
    for (int i = 0; body.size() < 1024 * 1024; ++i)
        body += (i ? "," : "") + QByteArray("{\"date\":\"2025-03-04\",\"close\":") +
                QByteArray::number(7.85 + i * 0.01, 'f', 2) +
                ",\"volume\":" + QByteArray::number(12000000 + i) + "}";
    body += "]}}";
    std::vector<double> answerMs, parseMs, qtMs, previousMs;
    qsizetype answerSize = 0;
    auto timed = [](auto&& work) {
        QElapsedTimer t;
        t.start();
        work();
        return t.nsecsElapsed() / 1e6;
    };
    // At least 9 rounds here, even when fewer were asked for: 3 becomes 9, 15 stays 15.
    const int answerRounds = std::max(9, rounds);
    for (int r = 0; r < answerRounds; ++r) {
        for (int k = 0; k < 4; ++k) {
            // Each round runs every case once, starting one further on: round 0 goes 0, 1, 2, 3
            // and round 1 goes 1, 2, 3, 0. No route keeps the same neighbour position throughout.
            switch ((r + k) % 4) {
            case 0:
                answerMs.push_back(timed(
                    [&] { answerSize = KDataStoreApiImpl::answerFor(false, false, body).size(); }));
                // The answer lets its tree go on a pool thread: that ends before the next
                // measurement, so nothing measured shares the machine with it.
                QThreadPool::globalInstance()->waitForDone();
                break;
            case 1: {
                // The parse alone: the tree is let go after the clock stops (the answer
                // has to let go of its tree inside its time).
                Json::Value data;
                // Passing the pointer range spares the clock a copy of the body into a
                // std::string.
                parseMs.push_back(timed([&] {
                    Json::Reader().parse(body.constData(), body.constData() + body.size(), data,
                                         true);
                }));
                break;
            }
            case 2:
                // The route before answers were written from the tree (kept in tests/).
                previousMs.push_back(timed([&] { referenceanswer::answerFor(body); }));
                break;
            default:
                // The document and its text are temporaries of the timed expression, so freeing
                // them falls inside the clock, unlike the tree in case 1.
                qtMs.push_back(
                    timed([&] { QJsonDocument::fromJson(body).toJson(QJsonDocument::Compact); }));
                break;
            }
        }
    }
    const double a = median(answerMs), jp = median(parseMs), q = median(qtMs),
                 old = median(previousMs);
    // An MB is 1048576 bytes here and a is in milliseconds: 1 MB in 5 ms prints as 200 MB/s.
    std::printf("answer of a %.2f MB reply (median of %d): %.2f ms (%.0f MB/s), %lld characters\n",
                body.size() / 1048576.0, answerRounds, a, body.size() / 1048576.0 / (a / 1000),
                static_cast<long long>(answerSize));
    std::printf("  jsoncpp's parse alone (tree freed outside the clock) %.2f ms: answer / parse "
                "%.3f (goal <= 1.3)\n",
                jp, jp > 0 ? a / jp : 0.0);
    std::printf("  Qt's own parse and write %.2f ms: answer / Qt %.3f\n", q, q > 0 ? a / q : 0.0);
    std::printf("  the previous route (jsoncpp tree to variants, then text) %.2f ms: / parse "
                "%.3f\n",
                old, jp > 0 ? old / jp : 0.0);
    // The bounds given from here on also stand as text in the printf lines above; change both
    // together.
    benchfigure::atMost("data store: 100 overlapping calls, page object / bare", "%.3f",
                        b > 0 ? p / b : 0.0, 1.2);
    benchfigure::figure("data store: answer of 1 MB reply", "%.2f ms", a);
    benchfigure::atMost("data store: answer / jsoncpp parse alone (1 MB)", "%.3f",
                        jp > 0 ? a / jp : 0.0, 1.3);
    benchfigure::figure("data store: answer / Qt parse and write (1 MB)", "%.3f",
                        q > 0 ? a / q : 0.0);
    benchfigure::figure("data store: previous route / jsoncpp parse alone (1 MB)", "%.3f",
                        jp > 0 ? old / jp : 0.0);

    // The page object goes before the window and the services, and the deferred deletions are
    // carried out while the simulator still runs.
    page->Release();
    delete window;
    KServiceManager::destroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sim.stop();
    // Only the answered-once check decides the exit code; a missed goal shows in the output alone.
    return allOnce ? 0 : 1;
}
