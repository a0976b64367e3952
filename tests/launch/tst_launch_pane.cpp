// The launcher's own way of opening, in a real main window with real browser pages: a url
// package and a full package (downloaded from servicesim, checked and unpacked) open in
// the active workbook's task pane, with the run arguments in the address and
// "OpenPlatform" in the page.

#include "../browser/kbrowsertestmain.h"
#include "authtestsupport.h"
#include "kjsextensionfactory.h"
#include "klocalpackagescheme.h"

#include "kapplication.h"
#include "kcoredocumentimpl.h"
#include "kmainwindow.h"
#include "opensdk/launch/kappchooser.h"
#include "opensdk/launch/kapplauncher.h"
#include "opensdk/launch/kapppkgchoosedlg.h"
#include "opensdk/launch/kapppkgchoosedlgclient.h"
#include "scripthost/kjstemplatetaskpanemanager.h"
#include "scripthost/kxjstemplatebrowserwidget.h"
#include "scripthost/kxjstemplatetaskpanewidgets.h"
#include "servicemanager/kservicemanager.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace tmplhost;

// The cases share one servicesim and one main window, both made in initTestCase. A case that needs
// a workbook adds its own and closes it again, because withoutAWorkbookNothingOpens runs last and
// requires that none is left.
class TestLaunchPane : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Cache root for this run, named by XDG_CACHE_HOME. Being temporary, it starts empty and is
    // removed with the test object.
    QTemporaryDir m_cache;
    std::unique_ptr<ServiceSim> m_sim;
    KxMainWindow* m_window = nullptr;

    KxApplication* app() const { return KxApplication::instance(); }
    KJsTemplateTaskPaneManager* manager() const
    {
        return KServiceManager::instance()->taskPaneManager();
    }

    // Activation matters: the task pane opener works on the active workbook, so the document
    // returned here is the one whose pane the case then looks up.
    KCoreDocument* addWorkbook(const QString& name)
    {
        KXlsxContent content;
        content.sheetName = QStringLiteral("Sheet1");
        KCoreDocument* doc = KCoreDocument::fromContent(m_dir.filePath(name), content);
        app()->addWorkbook(doc, m_window);
        app()->activateWorkbook(doc);
        return doc;
    }

    // The app's first package as the chooser lists it.
    opensdk::AppLaunchInfo firstPackage(const QString& appId)
    {
        // Held weakly because the dialog may go away while the event loop runs; the later uses
        // check it again.
        QPointer<KAppPkgChooseDlg> dlg = opensdk::openAppChooser(appId, nullptr);
        opensdk::AppLaunchInfo info;
        if (!dlg)
            return info;
        // The list arrives asynchronously. The wait ends early when the dialog is gone, and after
        // 10 seconds in any case; both leave info as it was made, which the callers detect by its
        // empty addresses.
        const bool listed =
            QTest::qWaitFor([&] { return !dlg || !dlg->launchInfos().isEmpty(); }, 10000);
        if (listed && dlg && !dlg->launchInfos().isEmpty())
            info = dlg->launchInfos().first();
        delete dlg.data();
        return info;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_cache.isValid());
        // Set before servicesim and the application's parts start, since anything that looks up
        // the cache directory earlier would get the user's real one.
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
        qRegisterMetaType<opensdk::RequestTask>();
        m_sim = authtest::startSim();
        QVERIFY(m_sim);
        const std::string session = m_sim->signIn("10001", "demo10001");
        QVERIFY(!session.empty());
        authtest::signIn(QStringLiteral("10001"), QString::fromStdString(session));

        KxApplication::setJsExtentionFactory(KJsExtentionFactory::instance());
        KServiceManager::instance();
        m_window = app()->createMainWindow();
        m_window->resize(1200, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        KxApplication::setCurrentMainWindow(m_window);
    }

    void cleanupTestCase()
    {
        for (KCoreDocument* d : app()->workbooks())
            app()->closeWorkbook(d);
        for (KMainWindow* w : KApplication::getMainWindows())
            delete w; // views go before the application object
        KServiceManager::destroyInstance();
        // No event loop runs from here on, so objects released with deleteLater would stay alive
        // unless their deletion is delivered by hand, while the sign-in and servicesim still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        authtest::signOut();
        m_sim.reset();
    }

    void opensInTheTaskPane_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<bool>("local"); // an unpacked package, served from its folder
        QTest::newRow("url package") << "app_url" << false;
        QTest::newRow("full package") << "app_full" << true;
    }
    void opensInTheTaskPane()
    {
        QFETCH(QString, appId);
        QFETCH(bool, local);
        const opensdk::AppLaunchInfo info = firstPackage(appId);
        QVERIFY(!info.url.isEmpty() || !info.fullPkg.isEmpty());
        KCoreDocument* doc = addWorkbook(appId + ".xlsx");

        KAppLauncher launcher;
        launcher.setOpener(KServiceManager::instance()->taskPaneOpener()); // the task pane
        launcher.setShowMessages(false);
        QSignalSpy finished(&launcher, &KAppLauncher::finished);
        launcher.onOpenApp(info, {{"appid", appId}, {"appRunMode", 1}});
        // The launcher may finish inside onOpenApp. QSignalSpy::wait counts new signals alone, so
        // waiting then would run into the timeout although the result is already there.
        QVERIFY(!finished.isEmpty() || finished.wait(15000));
        QCOMPARE(finished.first().at(0).value<KAppLauncher::Outcome>(), KAppLauncher::Opened);
        const QUrl address = finished.first().at(1).toUrl();
        // The full package has to come from the local scheme and the url package must not: both
        // sides are booleans, so a wrong scheme fails in either direction.
        QCOMPARE(address.scheme() == QLatin1String(KLocalPackageScheme::schemeName()), local);
        QCOMPARE(QUrlQuery(address).queryItemValue("appid"), appId);

        QVERIFY(manager()->hasPane(doc));
        // Weak, so that the end of the case can see the pane destroyed together with its workbook.
        QPointer<KxJsTemplateTaskPaneBrowserWidget> pane = manager()->paneOf(doc);
        QCOMPARE(pane->browser()->url(), address);
        QTRY_VERIFY(pane->browser()->page());
        QVERIFY(waitForScript(pane->browser()->page(),
                              "typeof OpenPlatform === 'object' && "
                              "location.search.indexOf('appRunMode=1') >= 0",
                              15000));
        // Optional picture for a person to look at; the pause gives the page time to paint. With
        // the variable unset nothing here runs and the result is the same.
        if (!qEnvironmentVariableIsEmpty("TMPLHOST_SHOT_DIR")) {
            settle(500);
            QWidget* top = pane->window();
            top->screen()
                ->grabWindow(top->winId())
                .save(qEnvironmentVariable("TMPLHOST_SHOT_DIR") + "/pane-" + appId + ".png");
        }
        app()->closeWorkbook(doc);
        QTRY_VERIFY(pane.isNull());
    }

    void withoutAWorkbookNothingOpens()
    {
        const opensdk::AppLaunchInfo info = firstPackage(QStringLiteral("app_url"));
        QVERIFY(!info.url.isEmpty());
        QVERIFY(app()->workbooks().isEmpty());
        KAppLauncher launcher;
        launcher.setOpener(KServiceManager::instance()->taskPaneOpener());
        launcher.setShowMessages(false);
        QSignalSpy finished(&launcher, &KAppLauncher::finished);
        launcher.onOpenApp(info, {});
        // No wait: the refusal is expected within the onOpenApp call itself, exactly once.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).value<KAppLauncher::Outcome>(), KAppLauncher::NoWorkbook);
    }
};

TMPLHOST_BROWSER_TEST_MAIN(TestLaunchPane, KxApplication)
#include "tst_launch_pane.moc"
