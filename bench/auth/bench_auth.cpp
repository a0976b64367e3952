// requestAuth("getUserInfo") for a user who granted the scope: the answer every page
// call that reads the profile waits for. Printed next to the 1 µs goal and to
// isAuthorized, the record lookup inside it. Then, for a scope not granted yet, the time
// from requestAuth to its confirm dialog on screen.

#include "benchfigure.h"
#include "kaccountsdk.h"
#include "kapplication.h"
#include "opensdk/auth/kauthconfirmdlg.h"
#include "opensdk/auth/revavavaauthmanager.h"

#include <QDialog>
#include <QEvent>

#include <QString>
#include <chrono>
#include <cstdio>

using Clock = std::chrono::steady_clock;

namespace
{

template <typename F> double nanosecondsPerCall(int calls, F&& f)
{
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

// Notes when a confirm dialog is shown, and refuses it on the next turn.
class ShowWatch : public QObject
{
public:
    Clock::time_point shownAt;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* dlg = qobject_cast<KAuthConfirmDlg*>(o);
        if (dlg && e->type() == QEvent::Show) {
            shownAt = Clock::now();
            QMetaObject::invokeMethod(dlg, "reject", Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KxApplication app(argc, argv);
    kacctoutsdk::KLoginInfo info;
    info.userId = QStringLiteral("10001");
    info.loginType = 1;
    kacctoutsdk::KAccountSdkProxy::instance()
        ->getAccount(QStringLiteral("revavava"))
        ->setLoginInfo(info);

    // No domain table entry: the query at construction sends nothing.
    REvavAvaAuthManager manager(nullptr, nullptr, QStringLiteral("AK31415926BDFHJM"),
                                QStringLiteral("App"));
    for (const char* scope : {"scope.localFile", "scope.userInfo"})
        manager.setLocalAuth(info.userId, QString::fromLatin1(scope), 1);
    const QString method = QStringLiteral("getUserInfo");
    const QString scope = QStringLiteral("scope.userInfo");

    constexpr int kCalls = 2000000;
    volatile int sink = 0;
    for (int round = 0; round < 2; ++round) { // the first round warms up
        const double requestNs = nanosecondsPerCall(
            kCalls, [&] { sink += manager.requestAuth(method, nullptr, false) ? 1 : 0; });
        const double lookupNs =
            nanosecondsPerCall(kCalls, [&] { sink += manager.isAuthorized(info.userId, scope); });
        if (round == 1) {
            std::printf("requestAuth, granted scope: %8.1f ns  goal 1000 ns  ratio to goal %.3f\n",
                        requestNs, requestNs / 1000.0);
            benchfigure::below("auth: requestAuth, granted scope", "%.1f ns", requestNs, 1000,
                               " ns");
            std::printf("isAuthorized (lookup):      %8.1f ns  requestAuth / lookup %.2f\n",
                        lookupNs, requestNs / lookupNs);
        }
    }

    ShowWatch watch;
    app.installEventFilter(&watch);
    constexpr int kDialogs = 20;
    double totalMs = 0;
    for (int i = 0; i < kDialogs; ++i) {
        // A refusal leaves the scope ungranted: every round shows the dialog again.
        const auto start = Clock::now();
        manager.requestAuth(QStringLiteral("openCloudFile"), nullptr, false);
        totalMs += std::chrono::duration<double, std::milli>(watch.shownAt - start).count();
    }
    std::printf("requestAuth to confirm dialog shown: %6.2f ms (mean of %d)\n", totalMs / kDialogs,
                kDialogs);
    benchfigure::figure("auth: requestAuth to confirm dialog shown (offscreen)", "%.2f ms",
                        totalMs / kDialogs);
    return sink == -1;
}
