// Renders the package chooser (loading page, all five groups, a hovered card, the whole
// list, a launch's download and unpacking over it, the message pages) and its two error boxes to
// PNG files, in the light and the dark skin, each on a plain backdrop so the shadows show:
//   launch_shots OUTPUT_DIR [zh_CN]

#include "kapplication.h"
#include "kappskin.h"
#include "kliteconfirmdlg.h"
#include "klitestyle.h"
#include "kplugintheme.h"
#include "opensdk/launch/kapplaunchprogress.h"
#include "opensdk/launch/kapppackagedelegate.h"
#include "opensdk/launch/kapppackagelistmodel.h"
#include "opensdk/launch/kapppackagelistview.h"
#include "opensdk/launch/kapppkgchoosedlg.h"
#include "opensdk/launch/kapppkgchoosedlgclient.h"
#include "opensdk/launch/kpackageunpacker.h"
#include "resources/tmplhostresources.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <cstdio>

namespace
{

// Builds one element of the reply's "urls" list. A non-empty full makes it a full package: fullpkg
// and a fixed md5 go in and url is left out, so the url argument is ignored in that case. With an
// empty full only url is added.
QVariantMap pkg(int status, const char* jsver, const char* appver, const QString& url,
                const QString& full = QString())
{
    QVariantMap m{{"status", status}, {"jsver", jsver}, {"appver", appver}};
    if (!full.isEmpty()) {
        m.insert("fullpkg", full);
        m.insert("md5", "0f343b0931126a20f133d67c2b018a3b");
    } else {
        m.insert("url", url);
    }
    return m;
}

// Fills the dialog without a service by calling its onRequestFinished slot with a made-up answer.
// The slot is looked up by name at run time, and the direct connection runs it before reply
// returns.
void reply(KAppPkgChooseDlg* dlg, const QVariantList& urls)
{
    opensdk::RequestTask task;
    task.type = 9;
    // A minjs of 2.1 puts the "3.0" package used below above what the client offers, so the list
    // also holds a card that needs a newer client.
    task.response.insert("result", QVariantMap{{"minjs", "2.1"}, {"urls", urls}});
    QMetaObject::invokeMethod(dlg, "onRequestFinished", Qt::DirectConnection,
                              Q_ARG(opensdk::RequestTask, task));
}

// Set by main for each skin before shootChooser runs. It has to change together with the skin,
// because save picks the backdrop colour from it.
bool g_dark = false;

void save(QWidget* w, const QString& path)
{
    // Repaints and handles pending events first, so that changes made just before the call are in
    // the picture.
    w->repaint();
    QCoreApplication::processEvents();
    const QPixmap shot = w->grab();
    // Leaves 20 pixels of backdrop on every side: a 400 x 300 shot becomes a 440 x 340 image. The
    // size printed below is that of the shot, not of the file.
    QImage out(shot.size() + QSize(40, 40), QImage::Format_ARGB32);
    out.fill(g_dark ? QColor(0x1e, 0x1f, 0x22) : QColor(0xe9, 0xeb, 0xee));
    QPainter p(&out);
    p.drawPixmap(20, 20, shot);
    // Painting has to be finished before the image is written.
    p.end();
    if (!out.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s %dx%d\n", qPrintable(path), shot.width(), shot.height());
}

void boxShot(KAppPkgChooseDlg* dlg, const opensdk::AppLaunchInfo& info, const QString& path)
{
    // Scheduled before onRunApp is called, because the box is modal and that call does not return
    // until it closes. The timer fires inside the box's own event loop, saves the picture and
    // clicks the first button, which lets the call return.
    QTimer::singleShot(300, [path] {
        if (auto* box = qobject_cast<KLiteConfirmDlg*>(QApplication::activeModalWidget())) {
            save(box, path);
            box->buttons().first()->click();
        }
    });
    QMetaObject::invokeMethod(dlg, "onRunApp", Qt::DirectConnection,
                              Q_ARG(opensdk::AppLaunchInfo, info));
}

// Takes one dialog through its states in order; each shot depends on the one before, and the
// loading page can only be caught before the first reply. The name ends up in each file name, as
// in "chooser-groups_classic.png".
void shootChooser(const QString& out, const QString& name)
{
    const QString base = QStringLiteral("https://openmob.example.invalid");
    const QString longPkg =
        base + QStringLiteral("/cdn/apps/2026/12/release-candidates/allmodes-audit-build-4711.zip");
    auto file = [&](const char* what) {
        return out + QStringLiteral("/%1_%2.png").arg(QLatin1String(what), name);
    };

    auto* dlg = new KAppPkgChooseDlg;
    dlg->show();
    QTest::qWait(50);
    save(dlg, file("chooser-loading"));
    // Five different statuses give the five groups, and status 6 comes twice so that one group
    // holds two cards. The status 1 package has the long address, to show how it is shortened.
    reply(dlg, {pkg(7, "9.0", "1.0.7", QString(), base + "/cdn/apps/test.zip"),
                pkg(1, "2.0", "1.0.6", QString(), longPkg),
                pkg(0, "2.1", "1.0.5", QString(), base + "/cdn/apps/ready.zip"),
                pkg(6, "1.9.3", "1.0.4", QString(), base + "/cdn/apps/online.zip"),
                pkg(6, "3.0", "1.1.0", QString(), base + "/cdn/apps/new.zip"),
                pkg(3, "2.0", "1.0.2", QString(), base + "/cdn/apps/other.zip")});
    QTest::qWait(50);
    save(dlg, file("chooser-groups"));

    KAppPkgChooseDlgClient* client = dlg->chooserClient();
    KAppPackageListView* view = client->packageView();
    {
        // The whole list: a view of the same packages, as tall as they are.
        KAppPackageListView full;
        // This view has no parent to inherit from, so the chooser's colours are copied to it by
        // hand.
        full.setPalette(view->palette());
        full.viewport()->setPalette(view->viewport()->palette());
        full.setTitleColor(view->packageDelegate()->titleColor());
        full.packageModel()->setPackages(dlg->launchInfos());
        // The height of 10 is a placeholder: the rows need the final width before they can be
        // measured. The last row's bottom then gives the real height, plus one because
        // QRect::bottom() is the last line inside (bottom 699 means 700 high).
        full.resize(view->width(), 10);
        full.show();
        QTest::qWait(20);
        const QModelIndex last = full.packageModel()->index(full.packageModel()->rowCount() - 1);
        full.resize(view->width(), full.visualRect(last).bottom() + 1);
        QTest::qWait(20);
        save(&full, file("chooser-list-full"));
    }
    // The pointer over the second group's card.
    const QModelIndex audit =
        client->packageModel()->index(client->packageModel()->titleRowOf(1) + 1);
    // The move is sent straight to the viewport, so the real pointer plays no part. The leave
    // event further down ends the hover before the next shots.
    QMouseEvent move(QEvent::MouseMove, view->visualRect(audit).center(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::qWait(50);
    save(dlg, file("chooser-hover"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->viewport(), &leave);
    {
        // A full package on its way: the launch's progress over the list.
        auto* progress = new KAppLaunchProgress(dlg->clientWidget(), nullptr);
        QTest::qWait(50);
        save(dlg, file("chooser-downloading"));
        auto state = std::make_shared<KUnpackProgress>();
        // Entries and bytes agree at about 42 percent: 175 of 412 entries, and 2.5 MiB (5 << 19)
        // of 6 MiB (6 << 20).
        state->entriesTotal = 412;
        state->entriesDone = 175;
        state->bytesTotal = 6 << 20;
        state->bytesDone = 5 << 19;
        progress->showUnpacking(state);
        QTest::qWait(50);
        save(dlg, file("chooser-unpacking"));
        // Removed here so that it does not cover the list in the later shots.
        delete progress;
    }

    opensdk::AppLaunchInfo tooNew;
    tooNew.url = base + "/apps/new.html";
    boxShot(dlg, tooNew, file("box-upgrade"));
    opensdk::AppLaunchInfo noMd5;
    // Set so that the launch gets past the version check and stops at the missing md5, which
    // brings up the other box.
    noMd5.supported = true;
    noMd5.fullPkg = base + "/cdn/apps/nomd5.zip";
    boxShot(dlg, noMd5, file("box-no-runnable"));

    reply(dlg, {});
    QTest::qWait(50);
    save(dlg, file("chooser-empty"));
    opensdk::RequestTask failed;
    failed.type = 9;
    failed.error.errorCode = 2;
    failed.error.errorMsg = QStringLiteral("the server answered 500");
    QMetaObject::invokeMethod(dlg, "onRequestFinished", Qt::DirectConnection,
                              Q_ARG(opensdk::RequestTask, failed));
    QTest::qWait(50);
    save(dlg, file("chooser-error"));
    delete dlg;
}

} // namespace

int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    // Makes the type known to Qt's meta-object system, which carries it through the invokeMethod
    // calls above.
    qRegisterMetaType<opensdk::RequestTask>();
    if (argc < 2) {
        std::fprintf(stderr, "usage: launch_shots OUTPUT_DIR [zh_CN]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    tmplhost::initResources();
    QTranslator chinese;
    const bool zh = argc > 2 && QByteArray(argv[2]) == "zh_CN";
    if (zh && chinese.load(TMPLHOST_PLUGIN_DIR "/mui/zh_CN/tmplhost.qm"))
        QCoreApplication::installTranslator(&chinese);
    addPluginTheme(); // without it the dialogs fall back to their built-in colours

    for (const QString& skin : {QStringLiteral("classic"), QStringLiteral("midnight_dark")}) {
        // As sheetapp switches: the lite layer's skin, the application's palette.
        KApplication::skin()->setCurSkinName(skin);
        KLiteStyle::setSkinName(skin);
        g_dark = skin.endsWith(QLatin1String("_dark"));
        shootChooser(out, zh ? skin + QStringLiteral("_zh_CN") : skin);
        // There is no running event loop here to carry out deleteLater, so deferred deletions are
        // flushed by hand before the next skin starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}
