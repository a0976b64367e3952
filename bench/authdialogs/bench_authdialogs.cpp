// The confirm dialog as a page's first use of a scope brings it up: from requestAuth until
// the dialog is shown and until its first paint is done (what the user waits for), with
// the plug-in's theme loaded as in the host. Beside it, a bare frame window of the same
// client size run the same way, so the ratio shows what the dialog itself adds.
//   bench_authdialogs [ROUNDS]

#include "benchfigure.h"
#include "kaccountsdk.h"
#include "kapplication.h"
#include "kframewindow.h"
#include "kplugintheme.h"
#include "opensdk/auth/kauthconfirmdlg.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "resources/tmplhostresources.h"

#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace
{

// Notes the first show and the end of the first paint of a top-level frame window, then
// refuses it on the next turn, so the next round asks again.
class Watch : public QObject
{
public:
    Clock::time_point shownAt;
    Clock::time_point paintedAt;
    bool painted = false;

    void reset() { painted = false; }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<KFrameWindow*>(o);
        if (!w)
            return false;
        if (e->type() == QEvent::Show)
            shownAt = Clock::now();
        return false;
    }
    // Called after a paint event is handled (see PaintTail).
    void paintedOnce(KFrameWindow* w)
    {
        if (painted)
            return;
        painted = true;
        paintedAt = Clock::now();
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    }
};

Watch* g_watch = nullptr;

// The application's notify sees the end of every paint: the point the frame is drawn.
class BenchApp : public KxApplication
{
public:
    using KxApplication::KxApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool paint = event->type() == QEvent::Paint;
        const bool handled = KxApplication::notify(receiver, event);
        if (paint && g_watch) {
            if (auto* w = qobject_cast<KFrameWindow*>(receiver))
                g_watch->paintedOnce(w);
        }
        return handled;
    }
};

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApp app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    tmplhost::initResources();
    QString themeError;
    if (!addPluginTheme(&themeError)) {
        std::fprintf(stderr, "theme: %s\n", qPrintable(themeError));
        return 1;
    }

    kacctoutsdk::KAccount* account =
        kacctoutsdk::KAccountSdkProxy::instance()->getAccount(QStringLiteral("revavava"));
    kacctoutsdk::KLoginInfo info;
    info.userId = QStringLiteral("10001");
    info.nickname = QStringLiteral("Lin Yue");
    info.loginType = 1;
    kacctoutsdk::KUserInfo user;
    user.userId = info.userId;
    user.displayName = info.nickname;
    account->setAccount(info, user);

    // No domain table entry: the grant query and the refusals send nothing.
    REvavAvaAuthManager manager(nullptr, nullptr, QStringLiteral("AK31415926BDFHJM"),
                                QStringLiteral("Dadu Verudevoz"));

    Watch watch;
    g_watch = &watch;
    app.installEventFilter(&watch);

    QSize clientSize;
    {
        // One dialog up front: fonts, theme images and the platform window are warm.
        watch.reset();
        manager.requestAuth(QStringLiteral("openCloudFile"), nullptr, false);
        KAuthConfirmDlg probe(nullptr, 1, true);
        probe.initUi();
        clientSize = probe.clientSize();
    }

    std::vector<double> dlgShown, dlgPainted, bareShown, barePainted;
    for (int i = 0; i < rounds * 2; ++i) {
        watch.reset();
        const bool confirm = (i % 2) == (i / 2 % 2); // alternate which one goes first
        const auto start = Clock::now();
        if (confirm) {
            manager.requestAuth(QStringLiteral("openCloudFile"), nullptr, false);
        } else {
            QPointer<KFrameWindow> bare = new KFrameWindow(nullptr, 1, true);
            bare->setClientSize(clientSize);
            bare->exec();
            delete bare.data();
        }
        if (!watch.painted) {
            std::fprintf(stderr, "round %d: the window was never painted\n", i);
            return 1;
        }
        (confirm ? dlgShown : bareShown).push_back(ms(start, watch.shownAt));
        (confirm ? dlgPainted : barePainted).push_back(ms(start, watch.paintedAt));
    }

    const double ds = median(dlgShown), dp = median(dlgPainted);
    const double bs = median(bareShown), bp = median(barePainted);
    std::printf("platform %s, client %dx%d, %d rounds each (medians)\n",
                qPrintable(QGuiApplication::platformName()), clientSize.width(),
                clientSize.height(), rounds);
    std::printf("requestAuth to confirm dialog shown:   %7.2f ms   bare frame window %7.2f ms   "
                "ratio %.2f\n",
                ds, bs, bs > 0 ? ds / bs : 0.0);
    std::printf("requestAuth to confirm dialog painted: %7.2f ms   bare frame window %7.2f ms   "
                "ratio %.2f\n",
                dp, bp, bp > 0 ? dp / bp : 0.0);
    benchfigure::figure("auth dialogs: confirm dialog shown / bare frame window", "%.2f",
                        bs > 0 ? ds / bs : 0.0);
    benchfigure::figure("auth dialogs: confirm dialog painted / bare frame window", "%.2f",
                        bp > 0 ? dp / bp : 0.0);
    return 0;
}
