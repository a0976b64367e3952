// The "Zuzev Aredurad" tab: installed into every main window, shown only for
// workbooks made from a template, with its three buttons.

#include "core/kmodulepath.h"
#include "ribbon/kauthorizecommand.h"
#include "ribbon/kdeferredicon.h"
#include "ribbon/kdeferredthemeloader.h"
#include "ribbon/kfeedbackcommand.h"
#include "ribbon/ksharecommand.h"
#include "ribbon/kzuzevareduradtabcommand.h"
#include "ribbon/kzuzevareduradtabservice.h"
#include "servicemanager/kservicemanager.h"

#include "kapplication.h"
#include "kcommands.h"
#include "kcoredocumentimpl.h"
#include "kdcinfoc.h"
#include "kdrawhelper.h"
#include "klistcommand.h"
#include "kmainwindow.h"
#include "krbtabwidget.h"
#include "kxlsxwriter.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace tmplhost;

namespace
{

// The tab's key in a window's command collection, and the value of its "id" property.
const QString kTabId = QStringLiteral("kreruroduvevidtab");

// Counts what the header bar really holds. A window can carry two tabs with the same id, which a
// lookup by id cannot show. The list is empty while there is no header bar.
QList<KZuzevAreduradTabCommand*> tabsOf(KxMainWindow* w)
{
    QList<KZuzevAreduradTabCommand*> tabs;
    if (w->headerBar())
        for (KCommand* c : w->headerBar()->tabList()->subCommands())
            if (auto* t = qobject_cast<KZuzevAreduradTabCommand*>(c))
                tabs.append(t);
    return tabs;
}

// Looks the tab up by id and gives null when the window has none, since qobject_cast passes null
// through.
KZuzevAreduradTabCommand* tabOf(KxMainWindow* w)
{
    return qobject_cast<KZuzevAreduradTabCommand*>(w->commands()->command(kTabId));
}

} // namespace

// The tests run against the service that the service manager holds, in real main windows with real
// workbooks. Windows, workbooks and recorded events last for one test and are removed by
// cleanup(); the service, the registered themes, the module path and the files in m_dir carry
// over. A test that changes the themes or the path therefore puts them back itself. Tests that
// open a workbook first make their window the current one, because workbook() opens into that.
class TestRibbonTab : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Borrowed from the service manager in initTestCase() and not deleted here.
    KZuzevAreduradTabService* m_service = nullptr;
    KxApplication* app() { return KxApplication::instance(); }

    // The file is written on the first call for a name and reused after that, when templateId no
    // longer has any effect. Keep one id per name: template.xlsx goes with 200001 and plain.xlsx
    // with none. Failure ends the run through qFatal, because QVERIFY returns without a value and
    // cannot be used in a function that returns one.
    KCoreDocument* workbook(const QString& name, const QString& templateId)
    {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path))
            samples::writeXlsx(path, samples::budgetWorkbook(templateId));
        QString error;
        KCoreDocument* doc = app()->openWorkbook(path, KxApplication::currentMainWindow(), &error);
        if (!doc)
            qFatal("cannot open %s: %s", qPrintable(path), qPrintable(error));
        return doc;
    }

    // Waits until the header bar exists, by which time the service has installed its tab. Tests
    // that call installTab() or attach again therefore start from one tab, not from none.
    KxMainWindow* shownWindow()
    {
        KxMainWindow* w = app()->createMainWindow();
        if (!QTest::qWaitFor([w] { return w->headerBar() != nullptr; }))
            qFatal("no header bar");
        return w;
    }

private slots:
    void initTestCase()
    {
        setModulePath(QStringLiteral(TMPLHOST_PLUGIN_DIR));
        KServiceManager* manager = KServiceManager::instance();
        // value(0) gives null for an empty list, so a service that was not registered fails the
        // check below instead of crashing here.
        m_service = qobject_cast<KZuzevAreduradTabService*>(manager->services().value(0));
        QVERIFY(m_service);
    }

    // Runs after every test and every data row. Workbooks are closed while their windows still
    // exist, then the windows go. Clearing the events lets clickPostsTheTabEvent() count from
    // zero.
    void cleanup()
    {
        for (KCoreDocument* d : app()->workbooks())
            app()->closeWorkbook(d);
        for (KMainWindow* w : KApplication::getMainWindows())
            delete w;
        KDcInfoC::instance()->clearRecentEvents();
    }

    // Registered when the service is made, read only when a value is first looked up.
    void themeReadOnFirstLookup()
    {
        // The service from initTestCase() has already registered its theme, so the test measures
        // growth by one and takes the last entry as its own.
        const int before = KDrawHelper::subThemes().size();
        KZuzevAreduradTabService service(nullptr);
        QCOMPARE(KDrawHelper::subThemes().size(), before + 1);
        auto* theme = dynamic_cast<KDeferredThemeLoader*>(KDrawHelper::subThemes().last().data());
        QVERIFY(theme);
        QVERIFY(!theme->isLoaded());
        QColor c;
        QVERIFY(KDrawHelper::themeColor("KAuthManagerTitleBar", "text", &c, "classic"));
        QVERIFY(theme->isLoaded());
        QVERIFY(theme->skinNames().contains(QStringLiteral("default")));
        // Takes the extra theme out again, so later tests find the list as it was.
        KDrawHelper::removeSubTheme(KDrawHelper::subThemes().last());
    }

    // The buttons' icons are read when first drawn and are then the host's own.
    void iconsReadWhenDrawn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("authorize") << "TmplHost/authorize";
        QTest::newRow("share") << "TmplHost/share";
        QTest::newRow("feedback") << "TmplHost/feedback";
        QTest::newRow("no such icon") << "TmplHost/none";
    }
    // The host's own loadIcon() is the reference throughout, also for the name without an icon,
    // where both must agree on being null. The copy is taken before anything is drawn, and the
    // sizes are asked of the copy.
    void iconsReadWhenDrawn()
    {
        QFETCH(QString, name);
        const QIcon deferred = deferredHostIcon(name);
        const QIcon copy = deferred; // copies share what the first one reads
        const QIcon host = KApplication::loadIcon(name);
        QCOMPARE(deferred.isNull(), host.isNull());
        QCOMPARE(copy.availableSizes(), host.availableSizes());
        for (const int size : {16, 24, 32}) {
            const QImage a = copy.pixmap(size).toImage();
            QCOMPARE(a.size(), host.pixmap(size).size());
            QCOMPARE(a, host.pixmap(size).toImage());
        }
        // A new QImage has undefined pixels, and expected shares them until it is written to. Both
        // are filled before drawing, or the comparison could see leftover memory.
        QImage painted(24, 24, QImage::Format_ARGB32_Premultiplied), expected = painted;
        painted.fill(Qt::transparent);
        expected.fill(Qt::transparent);
        // The temporary painter ends with the statement, so the image is finished before it is
        // compared.
        QPainter(&painted).drawPixmap(0, 0, deferred.pixmap(24, QIcon::Disabled));
        QPainter(&expected).drawPixmap(0, 0, host.pixmap(24, QIcon::Disabled));
        QCOMPARE(painted, expected);
    }

    void themeRegisteredWithTheHost()
    {
        QVERIFY(m_service->themeLoader());
        QVERIFY(KDrawHelper::subThemes().contains(m_service->themeLoader()));
        QColor c;
        QVERIFY(KDrawHelper::themeColor("KAuthManagerTitleBar", "text", &c, "classic"));
    }

    // Empty content means that no file is written, so the "missing" row points the module path at
    // a folder that does not exist.
    void unusableThemeFileIsSkipped_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("malformed") << QByteArray("<kuip><skin name=\"default\"><class");
    }

    void unusableThemeFileIsSkipped()
    {
        QFETCH(QByteArray, content);
        // Each row gets a folder named after its tag, so neither can find the other's file.
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        if (!content.isEmpty()) {
            QDir().mkpath(folder + QStringLiteral("/resource/theme"));
            // The file is closed at the end of this block, which puts the content on disk before
            // the service looks for it.
            QFile f(folder + QStringLiteral("/resource/theme/revavava.kuip"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        setModulePath(folder);
        const int themes = KDrawHelper::subThemes().size();
        {
            // The inner block destroys the service before the themes are counted again.
            KZuzevAreduradTabService service(nullptr);
            QVERIFY(!service.themeLoader());
        }
        // Objects given to deleteLater() wait for an event loop, and none runs here. Their
        // deletion is forced so that the count below is taken after it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(KDrawHelper::subThemes().size(), themes);
        // Later tests need the plug-in's own folder again.
        setModulePath(QStringLiteral(TMPLHOST_PLUGIN_DIR));
    }

    void tabArrivesWithTheHeaderBar()
    {
        // mainWindowAdded comes before the window is shown: no header bar yet. The
        // host's init() attaching the same window again must not give a second tab.
        auto* w = new KxMainWindow;
        QVERIFY(!w->headerBar());
        // The second attach for this window, after the one from mainWindowAdded. Both come before
        // the header bar, and together they must lead to one tab.
        m_service->attachToMainWindow(w);
        QVERIFY(!tabOf(w));
        w->show();
        QTRY_VERIFY(w->headerBar());
        QCOMPARE(tabsOf(w).size(), 1);
        QCOMPARE(tabOf(w), tabsOf(w).first());
    }

    // Once the header bar exists, each attach installs a tab straight away without looking for an
    // earlier one, so the count goes from 1 to 2. Only attaches made before the header bar are
    // merged.
    void tabInstalledAtOnceWhenTheHeaderBarExists()
    {
        KxMainWindow* w = shownWindow(); // mainWindowAdded installed one tab already
        QCOMPARE(tabsOf(w).size(), 1);
        m_service->attachToMainWindow(w);
        QCOMPARE(tabsOf(w).size(), 2);
    }

    void secondInitAddsSecondTab()
    {
        KxMainWindow* w = shownWindow();
        // init() attaches to the current main window, so that has to be this one.
        KxApplication::setCurrentMainWindow(w);
        QCOMPARE(tabsOf(w).size(), 1);
        QVERIFY(KServiceManager::instance()->init());
        QCOMPARE(tabsOf(w).size(), 2);
    }

    void commandTree()
    {
        KxMainWindow* w = shownWindow();
        KZuzevAreduradTabCommand* tab = tabOf(w);
        QVERIFY(tab);
        QCOMPARE(tab->text(), QStringLiteral("Zuzev Aredurad"));
        QCOMPARE(tab->property("id").toString(), kTabId);
        // The tab is added behind the host's own tabs.
        QCOMPARE(w->headerBar()->tabList()->subCommands().last(), tab);

        // One group without text or id holds the three buttons. The order matters, as the checks
        // below go by position: authorize, share, feedback.
        QCOMPARE(tab->subCommandCount(), 1);
        auto* group = qobject_cast<KListCommand*>(tab->subCommand(0));
        QVERIFY(group);
        QVERIFY(group->text().isEmpty());
        QVERIFY(group->id().isEmpty());

        const QList<KCommand*> buttons = group->subCommands();
        QCOMPARE(buttons.size(), 3);
        QVERIFY(qobject_cast<KAuthorizeCommand*>(buttons[0]));
        QVERIFY(qobject_cast<KShareCommand*>(buttons[1]));
        QVERIFY(qobject_cast<KFeedBackCommand*>(buttons[2]));
        // One row per button, in the same order: the text, which is also the tip's title, then the
        // tip's content.
        const QString texts[][2] = {
            {"Authorize Management",
             "Used to manage related authority authorization, which can be closed at any time."},
            {"Share Template", "The template download link can be sent to others."},
            {"Feedback", "Feedback on problems encountered."},
        };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(buttons[i]->text(), texts[i][0]);
            QCOMPARE(buttons[i]->property("tipTitle").toString(), texts[i][0]);
            QCOMPARE(buttons[i]->property("tipContent").toString(), texts[i][1]);
            QVERIFY2(!buttons[i]->icon().isNull(), qPrintable(texts[i][0]));
            QCOMPARE(buttons[i]->host(), w);
        }
    }

    void hiddenUntilTheFirstUpdate()
    {
        KxMainWindow* w = shownWindow();
        KxApplication::setCurrentMainWindow(w);
        workbook(QStringLiteral("template.xlsx"), QStringLiteral("200001"));
        // A fresh tab, before any command refresh: hidden although the workbook has an id.
        KZuzevAreduradTabCommand* tab = KZuzevAreduradTabService::installTab(w, w->headerBar());
        QVERIFY(tab);
        QVERIFY(!tab->isVisible());
        // The tab changes its visibility only when it is updated, which is when the id 200001
        // takes effect.
        tab->update();
        QVERIFY(tab->isVisible());
    }

    void followsTheActiveWorkbook()
    {
        KxMainWindow* w = shownWindow();
        KxApplication::setCurrentMainWindow(w);
        KCoreDocument* tpl = workbook(QStringLiteral("template.xlsx"), QStringLiteral("200001"));
        KCoreDocument* plain = workbook(QStringLiteral("plain.xlsx"), QString());
        KZuzevAreduradTabCommand* tab = tabOf(w);

        // The second round shows that the tab also comes back after being hidden, not only that it
        // can be hidden once.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(w->activateDocument(tpl));
            // Refreshes at once instead of waiting for the host to do it, so the checks see the
            // state for the workbook just activated.
            app()->refreshCommandStatesNow();
            QVERIFY(tab->isVisible());
            QVERIFY(tab->isTriggerable());
            QVERIFY(w->activateDocument(plain));
            app()->refreshCommandStatesNow();
            QVERIFY(!tab->isVisible());
            QVERIFY(!tab->isTriggerable());
        }
        app()->closeWorkbook(plain);
        app()->closeWorkbook(tpl);
        app()->refreshCommandStatesNow();
        // With no workbook open there is no template id either, so the tab stays hidden.
        QVERIFY(!tab->isVisible());
    }

    void clickPostsTheTabEvent()
    {
        KxMainWindow* w = shownWindow();
        KxApplication::setCurrentMainWindow(w);
        KCoreDocument* tpl = workbook(QStringLiteral("template.xlsx"), QStringLiteral("200001"));
        KCoreDocument* plain = workbook(QStringLiteral("plain.xlsx"), QString());
        KZuzevAreduradTabCommand* tab = tabOf(w);

        QVERIFY(w->activateDocument(tpl));
        // No refresh is asked for after the switch, so trigger() has to give the right answer for
        // the workbook just activated.
        QVERIFY(tab->trigger());
        QList<KDcEvent> events = KDcInfoC::instance()->recentEvents();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].name, QStringLiteral("open_tmplhost_zuzevaredurad_ribbonclick"));
        QCOMPARE(events[0].fields.value("ribbon_name"), QStringLiteral("zuzevaredurad"));
        QCOMPARE(events[0].fields.value("script_id"), QStringLiteral("200001"));
        // Only two of the fields are compared by name; the count catches one that is added or
        // lost.
        QCOMPARE(events[0].fields.size(), 4);

        // Without a template id the tab cannot be clicked; a click that comes anyway
        // carries an empty id.
        QVERIFY(w->activateDocument(plain));
        QVERIFY(!tab->trigger());
        QCOMPARE(KDcInfoC::instance()->recentEvents().size(), 1);
        // Calls the handler directly, past the check that made trigger() return false.
        tab->onTriggered();
        events = KDcInfoC::instance()->recentEvents();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[1].fields.value("script_id"), QString());
        // value() gives an empty string for an absent key too, so the unchanged count of 4 is what
        // tells an empty script_id from one left out.
        QCOMPARE(events[1].fields.size(), 4);
    }

    // Both ways in must cope with null: initService() without a current window, and installTab()
    // without a window or header bar, which returns null.
    void noWindowNoTab()
    {
        KxApplication::setCurrentMainWindow(nullptr);
        m_service->initService(); // nothing to attach to
        QVERIFY(!KZuzevAreduradTabService::installTab(nullptr, nullptr));
    }
};

// Written out because QTEST_MAIN would create a plain QApplication, while the tests need
// KxApplication::instance(). It has to exist before the test object runs.
int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sheetapp"));
    TestRibbonTab test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ribbontab.moc"
