// Renders the confirm dialog and the privileges manager in the light and the dark skin
// to PNG files, each on a plain backdrop so the shadow shows:
//   authdialogs_shots OUTPUT_DIR [dpi factor] [zh_CN]

#include "kaccountsdk.h"
#include "kapplication.h"
#include "kplugintheme.h"
#include "klitestyle.h"
#include "opensdk/auth/kauthconfirmdlg.h"
#include "opensdk/auth/kauthmanagerdlg.h"
#include "opensdk/auth/kauthtables.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "resources/tmplhostresources.h"

#include <QDir>
#include <QPainter>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace
{

// Paints the grabbed widget 20 pixels in from the top left of a backdrop 40 pixels larger both
// ways, so a grab of 380 x 244 gives a picture of 420 x 284 with an even border. The size printed
// is that of the grab, not of the file.
void save(QWidget* w, const QString& path, bool dark)
{
    // Layout and paint work still queued is run before the grab, so that the picture shows its
    // result.
    w->repaint();
    QCoreApplication::processEvents();
    const QPixmap shot = w->grab();
    QImage out(shot.size() + QSize(40, 40), QImage::Format_ARGB32);
    out.fill(dark ? QColor(0x1e, 0x1f, 0x22) : QColor(0xe9, 0xeb, 0xee));
    QPainter p(&out);
    p.drawPixmap(20, 20, shot);
    p.end();
    if (!out.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s %dx%d\n", qPrintable(path), shot.width(), shot.height());
}

} // namespace

// Sets up scale, texts, theme and a signed-in account, then draws both dialogs once for each of
// four looks. Returns 2 without an output directory and 1 when the theme cannot be added; a
// picture that cannot be written is reported on stderr and leaves the result at 0.
int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: authdialogs_shots OUTPUT_DIR [dpi factor] [zh_CN]\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    // Set before a dialog exists, so that both are built at this scale from the start.
    if (argc > 2)
        KLiteStyle::setDpiScale(QString::fromLocal8Bit(argv[2]).toDouble());
    tmplhost::initResources();
    QTranslator chinese;
    // The arguments go by position, so the language needs a dpi factor in front of it, as in: out
    // 1 zh_CN.
    const bool zh = argc > 3 && QByteArray(argv[3]) == "zh_CN";
    if (zh && chinese.load(TMPLHOST_PLUGIN_DIR "/mui/zh_CN/tmplhost.qm"))
        QCoreApplication::installTranslator(&chinese);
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

    REvavAvaAuthManager manager(nullptr, nullptr, QStringLiteral("AK31415926BDFHJM"),
                                QStringLiteral("Dadu Verudevoz"));
    // Two granted scopes and a refused one, so the picture shows both positions of the switch.
    manager.setLocalAuth(info.userId, QStringLiteral("scope.userInfo"), 1);
    manager.setLocalAuth(info.userId, QStringLiteral("scope.cloudDrive"), 0);
    manager.setLocalAuth(info.userId, QStringLiteral("scope.localFile"), 1);

    // Each skin as a bare X server shows it, then as a compositing desktop does (shadow
    // and round corners; the grab keeps the see-through margins).
    for (const QString& look :
         {QStringLiteral("classic"), QStringLiteral("midnight_dark"),
          QStringLiteral("classic/shadow"), QStringLiteral("midnight_dark/shadow")}) {
        // "classic/shadow" gives the skin classic with shadow on, and the files
        // confirm_classic_shadow.png and manager_classic_shadow.png; with Chinese texts _zh_CN
        // follows the name.
        const QString skin = look.section('/', 0, 0);
        const bool shadow = look.endsWith(QLatin1String("/shadow"));
        KLiteStyle::setTranslucentWindows(shadow ? 1 : -1);
        QString name = shadow ? skin + QStringLiteral("_shadow") : skin;
        if (zh)
            name += QStringLiteral("_zh_CN");
        KLiteStyle::setSkinName(skin);
        const bool dark = skin.endsWith(QLatin1String("_dark"));

        KAuthConfirmDlg confirm(nullptr, 1, true);
        confirm.setDescription(opensdk::scopeDescription(QStringLiteral("scope.userInfo")));
        confirm.setScope(QStringLiteral("scope.userInfo"));
        confirm.setWindowTitle(manager.appName());
        confirm.setHasBorder(true);
        confirm.show();
        save(&confirm, outDir + QStringLiteral("/confirm_%1.png").arg(name), dark);

        manager.showAuthManager(nullptr);
        // The call above hands out no dialog, so it is looked up among the top-level widgets; the
        // cast passes over the confirm dialog, which is still open.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dlg = qobject_cast<KAuthManagerDlg*>(w)) {
                if (!dlg->isVisible())
                    continue;
                // The rows build themselves on their first show.
                QCoreApplication::processEvents();
                save(dlg, outDir + QStringLiteral("/manager_%1.png").arg(name), dark);
                dlg->close();
            }
        }
        // main does not enter app.exec(), so deferred deletions are delivered by hand before the
        // next look begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}
