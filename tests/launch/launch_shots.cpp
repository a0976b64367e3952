// Renders the package chooser (all five groups, a hovered card, the message page) and
// its two error boxes to PNG files in OUTPUT_DIR, for looking at.

#include "kapplication.h"
#include "kliteconfirmdlg.h"
#include "opensdk/launch/kapppkgchoosedlg.h"
#include "opensdk/launch/kapppkgchoosedlgclient.h"
#include "opensdk/launch/kappversioninfoitem.h"
#include "opensdk/launch/revavavaappinfoitemfortestenv.h"

#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>

namespace
{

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

void reply(KAppPkgChooseDlg* dlg, const QVariantList& urls)
{
    opensdk::RequestTask task;
    task.type = 9;
    task.response.insert("result", QVariantMap{{"minjs", "2.1"}, {"urls", urls}});
    QMetaObject::invokeMethod(dlg, "onRequestFinished", Qt::DirectConnection,
                              Q_ARG(opensdk::RequestTask, task));
}

void save(QWidget* w, const QString& path)
{
    QCoreApplication::processEvents();
    w->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

void boxShot(KAppPkgChooseDlg* dlg, const opensdk::AppLaunchInfo& info, const QString& path)
{
    QTimer::singleShot(300, [path] {
        if (auto* box = qobject_cast<KLiteConfirmDlg*>(QApplication::activeModalWidget())) {
            save(box, path);
            box->buttons().first()->click();
        }
    });
    QMetaObject::invokeMethod(dlg, "onRunApp", Qt::DirectConnection,
                              Q_ARG(opensdk::AppLaunchInfo, info));
}

} // namespace

int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    qRegisterMetaType<opensdk::RequestTask>();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    const QString base = QStringLiteral("https://openmob.example.invalid");
    const QString longPkg =
        base + QStringLiteral("/cdn/apps/2026/12/release-candidates/allmodes-audit-build-4711.zip");

    auto* dlg = new KAppPkgChooseDlg;
    dlg->show();
    QTest::qWait(50);
    save(dlg, out + "/chooser-loading.png");
    reply(dlg, {pkg(7, "9.0", "1.0.7", QString(), base + "/cdn/apps/test.zip"),
                pkg(1, "2.0", "1.0.6", QString(), longPkg),
                pkg(0, "2.1", "1.0.5", QString(), base + "/cdn/apps/ready.zip"),
                pkg(6, "1.9.3", "1.0.4", QString(), base + "/cdn/apps/online.zip"),
                pkg(6, "3.0", "1.1.0", QString(), base + "/cdn/apps/new.zip"),
                pkg(3, "2.0", "1.0.2", QString(), base + "/cdn/apps/other.zip")});
    dlg->resize(dlg->width(), dlg->height());
    QTest::qWait(50);
    save(dlg, out + "/chooser-groups.png");

    KAppPkgChooseDlgClient* client = dlg->chooserClient();
    save(client->listPage(), out + "/chooser-list-full.png");
    REvavavaAppInfoItemForTestEnv* card = client->groups().at(1)->cards().first();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(card, &enter);
    QTest::qWait(50);
    save(dlg, out + "/chooser-hover.png");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);

    opensdk::AppLaunchInfo tooNew;
    tooNew.url = base + "/apps/new.html";
    boxShot(dlg, tooNew, out + "/box-upgrade.png");
    opensdk::AppLaunchInfo noMd5;
    noMd5.supported = true;
    noMd5.fullPkg = base + "/cdn/apps/nomd5.zip";
    boxShot(dlg, noMd5, out + "/box-no-runnable.png");

    reply(dlg, {});
    QTest::qWait(50);
    save(dlg, out + "/chooser-empty.png");
    opensdk::RequestTask failed;
    failed.type = 9;
    failed.error.errorCode = 2;
    failed.error.errorMsg = QStringLiteral("the server answered 500");
    QMetaObject::invokeMethod(dlg, "onRequestFinished", Qt::DirectConnection,
                              Q_ARG(opensdk::RequestTask, failed));
    QTest::qWait(50);
    save(dlg, out + "/chooser-error.png");
    delete dlg;
    return 0;
}
