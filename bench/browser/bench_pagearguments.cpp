// What large page arguments cost the host: a page calls a method with eight strings of
// N MiB (default 50), once for a method with eight parameters (the call is dropped:
// beyond 1 MiB of text) and once for a method with none, beside a call with 1 MiB - 16
// characters that crosses whole. Prints the host process's peak resident memory
// growth for each (VmHWM, reset before each call) and the time of the call.
//
//   xvfb-run -a build/bin/bench_pagearguments [MIB]

#include "benchfigure.h"
#include "kjsextensionfactory.h"
#include "kpageextension.h"
#include "kunknownimpl.h"
#include "kxjsapibrowserwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <cstdio>

namespace
{

// Counts the calls that reach the object handler. It is set to 0 before each case and then
// compared with the number that case expects.
int g_calls = 0;

class Template final
    : public KUnknownImpl<IJSExtentionTemplateHandler, IID_IJSExtentionTemplateHandler>
{
public:
    HRESULT initTemplate(IKJsMethodTableBuilder* b) override
    {
        // Take declares eight variant parameters and None declares none, so the same eight strings
        // can be passed to a method that wants them and to one that doesn't.
        IKJsMethodEntry* take = b->addMethod(u"Take", 0, 1);
        for (int i = 0; i < 8; ++i)
            take->addParam(KJS_PARAM_VARIANT, 0, KJS_PARAM_VALUE);
        b->addMethod(u"None", 0, 2);
        return S_OK;
    }
};

class Object final : public KUnknownImpl<IJSExtentionObjectHandler, IID_IJSExtentionObjectHandler>
{
public:
    HRESULT invoke(void*, int32_t, void*, IKJsArgumentList*, IKJsResultSink*, void*) override
    {
        // Counts either method alike and leaves the arguments unread, so the measured growth comes
        // from carrying the call across and not from using its strings.
        ++g_calls;
        return S_OK;
    }
};

using Widget = pagefakes::ExtensionWidget<Template, Object>;

// The highest resident size since the last reset, in KiB, or -1 if it can't be read.
long peakKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The current resident size, read the same way; it is the level that the growth is measured from.
long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Without this, the peak of an earlier case would remain and hide the growth of a smaller one
// after it.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

int main(int argc, char** argv)
{
    KxJsapiBrowserWidget::prepareApplication();
    QApplication app(argc, argv);
    const int mib = argc > 1 ? QByteArray(argv[1]).toInt() : 50;
    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("page.html")));
    page.open(QIODevice::WriteOnly);
    page.write("<!doctype html><title>arguments</title>");
    page.close();

    int rc = 0;
    {
        Widget w;
        w.setApiName(QStringLiteral("Api"));
        w.resize(300, 200);
        if (!pagefakes::showAndLoad(&w, page.fileName(), 20000)) {
            std::fprintf(stderr, "bench_pagearguments: the page did not load\n");
            return 1;
        }
        // The strings are built once and kept on the window, so making them is not part of any
        // measured call. The closing "true" is the script's result; without it the last assignment
        // would send a whole string back to the host. The cases below end the same way.
        pagefakes::runScript(w.page(),
                             QStringLiteral("window.s = 'x'.repeat(%1 * 1048576);"
                                            "window.small = 'x'.repeat(1048576 - 16); true")
                                 .arg(mib),
                             600000);
        // The last column is the number of calls expected to reach the handler: 0 for the dropped
        // call, 1 for the others, including the method that is given eight arguments it never
        // declared.
        const struct {
            const char* what;
            const char* script;
            int calls;
        } cases[] = {
            {"1 MiB - 16 characters, crosses", "Api.Take(small); true", 1},
            {"8 strings, method with 8 parameters (dropped)",
             "Api.Take(s, s, s, s, s, s, s, s); true", 0},
            {"8 strings, method without parameters", "Api.None(s, s, s, s, s, s, s, s); true", 1},
        };
        std::printf("host process, %d MiB strings; peak resident growth during the call\n", mib);
        for (const auto& c : cases) {
            g_calls = 0;
            // The order matters: reset the peak, read the level, then make the call. A level of
            // 102400 KiB and a peak of 153600 KiB print as 50.0 MiB.
            resetPeak();
            const long before = residentKiB();
            QElapsedTimer t;
            t.start();
            pagefakes::runScript(w.page(), QString::fromLatin1(c.script), 600000);
            const double ms = t.nsecsElapsed() / 1e6;
            const long peak = peakKiB();
            std::printf("  %-50s %8.1f MiB  %8.1f ms  %s\n", c.what, (peak - before) / 1024.0, ms,
                        g_calls == c.calls ? "as expected" : "UNEXPECTED");
            char what[128];
            std::snprintf(what, sizeof what, "page arguments: %s, peak growth", c.what);
            benchfigure::figure(what, "%.1f MiB", (peak - before) / 1024.0);
            // An unexpected count fails the run, but the remaining cases are still measured and
            // printed.
            if (g_calls != c.calls)
                rc = 1;
        }
    }
    return rc;
}
