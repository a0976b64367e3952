// Script pages under a real browser engine (run under xvfb-run):
//  1. a synchronous page call through the plug-in's "OpenPlatform" against the same
//     call through the bridge alone (an extension that does nothing);
//  2. a page call answered through a callback, over the bridge alone;
//  3. KOpenJSApi::invoke dispatch in-process;
//  4. one skin change fanned out to 1 page and to 50 pages.
// Prints medians and ratios; the goals are in the lines it prints.

#include "benchfigure.h"
#include "kjsextensionfactory.h"
#include "kpageextension.h"
#include "kunknownimpl.h"
#include "kxjsapibrowserwidget.h"

#include "kapplication.h"
#include "kappskin.h"
#include "kmainwindow.h"
#include "scripthost/kcomobject.h"
#include "scripthost/kopenjsapi.h"
#include "scripthost/kthemeeventapiimpl.h"
#include "scripthost/kxjstemplatebrowserwidget.h"
#include "servicemanager/kservicemanager.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tmplhost;

namespace
{

// The bridge with no plug-in work behind it: "Nop" returns, "Ping" answers its callback.
class NopTemplate final : public KUnknownImpl<IJSExtentionTemplateHandler>
{
public:
    HRESULT initTemplate(IKJsMethodTableBuilder* b) override
    {
        b->addMethod(u"Nop", 0, 9);
        b->addMethod(u"Ping", 0, 1)->addParam(KJS_PARAM_VARIANT, 0, KJS_PARAM_CALLBACK);
        return S_OK;
    }
};

class NopObject final : public KUnknownImpl<IJSExtentionObjectHandler>
{
public:
    HRESULT invoke(void*, int32_t id, void*, IKJsArgumentList* args, IKJsResultSink*,
                   void*) override
    {
        if (id == 1 && args->count() == 1 && args->at(0)->vt == VT_UNKNOWN) {
            IKJsCallback* cb = nullptr;
            if (SUCCEEDED(args->at(0)->punkVal->QueryInterface(IID_IKJsCallback,
                                                               reinterpret_cast<void**>(&cb)))) {
                VARIANT v;
                VariantInit(&v);
                v.vt = VT_BSTR;
                v.bstrVal = SysAllocString(u"{\"code\":0}");
                cb->call(&v, 1);
                VariantClear(&v);
                cb->Release();
            }
        }
        return S_OK;
    }
};

using NopWidget = pagefakes::ExtensionWidget<NopTemplate, NopObject>;

// Starts w on path; the flag turns true once its page has loaded.
std::shared_ptr<bool> startLoading(KxJsapiBrowserWidget* w, const QString& path)
{
    auto loaded = std::make_shared<bool>(false);
    QObject::connect(w, &KxJsapiBrowserWidget::loadFinished, w,
                     [loaded](bool ok) { *loaded = *loaded || ok; });
    w->setUrl(path);
    w->ensureBrowserCreated();
    return loaded;
}

bool waitFor(const std::shared_ptr<bool>& flag, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!*flag && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return *flag;
}

// Median time of one call in ms, measured inside the page: rounds of n calls.
double pageMedianMs(QWebEnginePage* page, const QString& call, int n = 400, int rounds = 7)
{
    const QString script =
        QStringLiteral(
            "(function(){ var ms = []; for (var r = 0; r < %2; ++r) { var t0 = performance.now();"
            " for (var i = 0; i < %3; ++i) { %1; } ms.push((performance.now() - t0) / %3); }"
            " ms.sort(function(a,b){return a-b;}); return ms[ms.length >> 1]; })()")
            .arg(call)
            .arg(rounds)
            .arg(n);
    return pagefakes::runScript(page, script).toDouble();
}

// Median of callback round trips (call -> answer reaches the page), in ms.
double callbackMedianMs(QWebEnginePage* page, const QString& method, int n = 300)
{
    pagefakes::runScript(
        page,
        QStringLiteral(
            "window.rt = []; window.rtDone = false; (function go(i){ if (i === %1) { rtDone = "
            "true; return; }"
            " var t0 = performance.now(); %2(function(){ rt.push(performance.now() - t0);"
            " go(i + 1); }); })(0); true")
            .arg(n)
            .arg(method));
    QElapsedTimer t;
    t.start();
    while (!pagefakes::runScript(page, QStringLiteral("rtDone")).toBool() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pagefakes::runScript(
               page, QStringLiteral("rt.sort(function(a,b){return a-b;}); rt[rt.length >> 1]"))
        .toDouble();
}

QString writePage(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("<!doctype html><html><body>" + body + "</body></html>");
    return path;
}

// Time from the plug-in's fan-out of a skin change until every page has its answer
// (each page's callback sets its title), in ms; the median of several changes. The
// host's own restyling of its windows comes before the fan-out and is left out.
double fanOutMs(const QList<KxJsTemplateBrowserWidget*>& pages, int changes = 9)
{
    std::vector<double> samples;
    std::chrono::steady_clock::time_point t0;
    // Connected after the theme API's slot, so it runs right after the fan-out.
    QObject::connect(KApplication::skin(), &KAppSkin::skinChanged, qApp,
                     [&t0] { t0 = std::chrono::steady_clock::now(); });
    bool dark = false;
    for (int c = 0; c < changes; ++c) {
        dark = !dark;
        int pending = pages.size();
        const QString want = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QList<QMetaObject::Connection> conns;
        QEventLoop loop;
        for (auto* w : pages)
            conns << QObject::connect(w->page(), &QWebEnginePage::titleChanged, &loop,
                                      [&](const QString& title) {
                                          if (title == want && --pending == 0)
                                              loop.quit();
                                      });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        KApplication::skin()->setCurSkinName(dark ? QStringLiteral("midnight_dark")
                                                  : QStringLiteral("classic"));
        if (pending > 0)
            loop.exec();
        const auto t1 = std::chrono::steady_clock::now();
        for (auto& conn : conns)
            QObject::disconnect(conn);
        samples.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    QObject::disconnect(KApplication::skin(), &KAppSkin::skinChanged, qApp, nullptr);
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    KxJsapiBrowserWidget::prepareApplication();
    KxApplication app(argc, argv);
    KxApplication::setJsExtentionFactory(KJsExtentionFactory::instance());
    KServiceManager* manager = KServiceManager::instance();
    KxMainWindow* window = app.createMainWindow();
    QTemporaryDir dir;
    const QString pagePath = writePage(dir, "bench.html", "");

    // 1 and 2: the same page, once with the plug-in's object and once with the bridge alone.
    auto* plugged = new KxJsTemplateBrowserWidget(window->pluginParentWidget());
    auto* bare = new NopWidget(window->pluginParentWidget());
    const auto pluggedLoaded = startLoading(plugged, pagePath);
    const auto bareLoaded = startLoading(bare, pagePath);
    if (!waitFor(pluggedLoaded) || !waitFor(bareLoaded)) {
        std::fprintf(stderr, "bench: pages did not load\n");
        return 1;
    }
    // Warm both up, then measure them in turn so that both see the same machine state.
    pageMedianMs(plugged->page(), QStringLiteral("OpenPlatform.OffThemeChange()"), 200, 3);
    pageMedianMs(bare->page(), QStringLiteral("TestApi.Nop()"), 200, 3);
    double viaPlugin = 0, viaBridge = 0;
    for (int i = 0; i < 3; ++i) {
        viaPlugin += pageMedianMs(plugged->page(), QStringLiteral("OpenPlatform.OffThemeChange()"));
        viaBridge += pageMedianMs(bare->page(), QStringLiteral("TestApi.Nop()"));
    }
    viaPlugin /= 3;
    viaBridge /= 3;
    std::printf("page call, synchronous:   plug-in %.4f ms, bridge alone %.4f ms, ratio %.3f (goal "
                "<= 1.2, median < 1 ms)\n",
                viaPlugin, viaBridge, viaPlugin / viaBridge);
    benchfigure::atMost("script pages: synchronous call, plug-in / bridge alone", "%.3f",
                        viaPlugin / viaBridge, 1.2);
    benchfigure::below("script pages: synchronous call, plug-in", "%.4f ms", viaPlugin, 1, " ms");
    // GetSystemInfo is answered at once; its first call also reads the machine identity.
    callbackMedianMs(plugged->page(), QStringLiteral("OpenPlatform.GetSystemInfo"), 20);
    callbackMedianMs(bare->page(), QStringLiteral("TestApi.Ping"), 20);
    double cbPlugin = 0, cbBridge = 0;
    for (int i = 0; i < 3; ++i) {
        cbPlugin += callbackMedianMs(plugged->page(), QStringLiteral("OpenPlatform.GetSystemInfo"));
        cbBridge += callbackMedianMs(bare->page(), QStringLiteral("TestApi.Ping"));
    }
    cbPlugin /= 3;
    cbBridge /= 3;
    std::printf("page call answered on its callback: plug-in (GetSystemInfo) %.4f ms, bridge alone "
                "%.4f ms, ratio %.3f (goal <= 1.2, median < 1 ms)\n",
                cbPlugin, cbBridge, cbPlugin / cbBridge);
    benchfigure::atMost("script pages: call answered on its callback, plug-in / bridge", "%.3f",
                        cbPlugin / cbBridge, 1.2);
    benchfigure::below("script pages: call answered on its callback, plug-in", "%.4f ms", cbPlugin,
                       1, " ms");

    // 3: invoke in-process.
    {
        KOpenJSApiSources sources;
        sources.themeEventApi = manager->themeEventApi();
        auto* api = KComObject<KOpenJSApi>::create(sources);
        struct NoArgs final : IKJsArgumentList {
            int count() const override { return 0; }
            VARIANT* at(int) const override { return nullptr; }
        } noArgs;
        struct NoSink final : IKJsResultSink {
            void setResult(VARIANT*) override {}
        } sink;
        const int n = 2000000;
        auto timeIt = [&](int id) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < n; ++i)
                api->invoke(nullptr, id, nullptr, &noArgs, &sink, nullptr);
            return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0)
                       .count() /
                   n;
        };
        timeIt(9);
        const double offTheme = timeIt(9);
        const double dropped = timeIt(11);
        std::printf(
            "invoke in-process: OffThemeChange %.1f ns, dropped call %.1f ns (goal < 1000 ns)\n",
            offTheme, dropped);
        benchfigure::below("script pages: invoke in-process, OffThemeChange", "%.1f ns", offTheme,
                           1000, " ns");
        benchfigure::below("script pages: invoke in-process, dropped call", "%.1f ns", dropped,
                           1000, " ns");

        // The plug-in's own work behind the callback round trip above: GetSystemInfo
        // answering a callback that does nothing.
        struct NullCallback final : IKJsCallback {
            HRESULT QueryInterface(REFIID riid, void** ppv) override
            {
                *ppv = (riid == IID_IUnknown || riid == IID_IKJsCallback) ? this : nullptr;
                return *ppv ? S_OK : E_NOINTERFACE;
            }
            ULONG AddRef() override { return 2; }
            ULONG Release() override { return 1; }
            HRESULT call(VARIANT*, int) override { return S_OK; }
        } nullCallback;
        struct OneArg final : IKJsArgumentList {
            VARIANT v{};
            int count() const override { return 1; }
            VARIANT* at(int i) const override
            {
                return i == 0 ? const_cast<VARIANT*>(&v) : nullptr;
            }
        } oneArg;
        oneArg.v.vt = VT_UNKNOWN;
        oneArg.v.punkVal = &nullCallback;
        KOpenJSApiSources withAccount = KOpenJSApi::currentSources();
        auto* full = KComObject<KOpenJSApi>::create(withAccount);
        const int m = 20000;
        full->invoke(nullptr, 7, nullptr, &oneArg, &sink,
                     nullptr); // first call reads the machine identity
        const auto s0 = std::chrono::steady_clock::now();
        for (int i = 0; i < m; ++i)
            full->invoke(nullptr, 7, nullptr, &oneArg, &sink, nullptr);
        const double systemInfo =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - s0)
                .count() /
            m;
        std::printf("invoke in-process: GetSystemInfo answering its callback %.2f us\n",
                    systemInfo);
        full->Release();
        api->Release();
    }

    // 4: fan-out of one skin change.
    delete plugged;
    delete bare;
    const QString themePath = writePage(dir, "theme.html",
                                        "<script>OpenPlatform.OnThemeChange(function (t) { "
                                        "document.title = JSON.parse(t).data.theme; });</script>");
    QList<KxJsTemplateBrowserWidget*> pages;
    auto addPages = [&](int count) {
        for (int i = 0; i < count; ++i) {
            auto* w = new KxJsTemplateBrowserWidget(window->pluginParentWidget());
            w->resize(200, 150);
            startLoading(w, themePath);
            pages << w;
        }
        QElapsedTimer t;
        t.start();
        while (manager->themeEventApi()->subscriberCount() < pages.size() && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        fanOutMs(pages, 2); // warm-up
    };
    addPages(1);
    const double one = fanOutMs(pages);
    addPages(49);
    const double fifty = fanOutMs(pages);
    std::printf("skin change fan-out until every page has its answer: 1 page %.2f ms, %d pages "
                "%.2f ms, ratio %.2f\n",
                one, manager->themeEventApi()->subscriberCount(), fifty, fifty / one);
    benchfigure::figure("script pages: skin change fan-out, 50 pages / 1 page", "%.2f",
                        fifty / one);

    delete window; // views go before the application object
    KServiceManager::destroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
