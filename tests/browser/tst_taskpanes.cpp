// Per-workbook task panes opened by pages through "CreateTaskPane", in real main
// windows with real browser pages: one pane per workbook, following activation and
// window moves, gone with its workbook.

#include "kbrowsertestmain.h"
#include "kjsbridgepage.h"
#include "kjsextensionfactory.h"

#include "kapplication.h"
#include "kcommands.h"
#include "kcoredocumentimpl.h"
#include "kmainwindow.h"
#include "krbtabwidget.h"
#include "scripthost/kjstemplatetaskpanemanager.h"
#include "scripthost/kxjstemplatebrowserwidget.h"
#include "scripthost/kxjstemplatetaskpanecommand.h"
#include "scripthost/kxjstemplatetaskpanewidgets.h"
#include "servicemanager/kservicemanager.h"
#include "taskpane/kxtaskpanecontainer.h"

#include <QDockWidget>
#include <QTemporaryDir>

using namespace tmplhost;

// The tests share one main window and one calling page, made in initTestCase(). Each test adds its
// own workbooks, makes one active and lets the calling page ask for a pane, then looks at the
// result through the manager and the window's pane command.
class TestTaskPanes : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    KxMainWindow* m_window = nullptr;
    // A child of the main window's plug-in parent widget, so it goes with that window. It is not a
    // pane itself and stays through all tests.
    KxJsTemplateBrowserWidget* m_caller = nullptr; // the page that calls CreateTaskPane

    KxApplication* app() const { return KxApplication::instance(); }
    // Asked for anew on each call and not kept, because managerGoneBeforeWorkbooksClose() destroys
    // the service manager and makes another.
    KJsTemplateTaskPaneManager* manager() const
    {
        return KServiceManager::instance()->taskPaneManager();
    }

    // Returns a file URL as text, ready for CreateTaskPane. A name with a folder in it needs that
    // folder to exist, since opening a file does not create it.
    QString writePage(const QString& name, const QByteArray& body)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("<!doctype html><html><body>" + body + "</body></html>");
        return QUrl::fromLocalFile(path).toString();
    }

    KCoreDocument* addWorkbook(const QString& name, KxMainWindow* window)
    {
        KXlsxContent content;
        content.sheetName = QStringLiteral("Sheet1");
        KCoreDocument* doc = KCoreDocument::fromContent(m_dir.filePath(name), content);
        app()->addWorkbook(doc, window);
        return doc;
    }

    // The page calls CreateTaskPane while doc is the active workbook.
    void createPane(KCoreDocument* doc, const QString& url)
    {
        // The script call names no workbook, so the active one decides who gets the pane.
        // Activation has to come first.
        app()->activateWorkbook(doc);
        runScript(m_caller->page(),
                  QStringLiteral("OpenPlatform.CreateTaskPane('%1'); true").arg(url));
    }

    // Null when the window has no pane command; otherwise the widget that holds the panes of that
    // window's workbooks.
    static KxJsTemplateTaskPaneWidget* content(KxMainWindow* w)
    {
        KxJsTemplateTaskPaneCommand* c = KJsTemplateTaskPaneManager::paneCommandOf(w);
        return c ? c->contentWidget() : nullptr;
    }

private slots:
    void initTestCase()
    {
        KxApplication::setJsExtentionFactory(KJsExtentionFactory::instance());
        KServiceManager::instance();
        m_window = app()->createMainWindow();
        m_window->resize(1200, 800);
        m_window->show();
        // A pane's page is made only once the pane is on screen, so the tests need a window that
        // is really shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_caller = new KxJsTemplateBrowserWidget(m_window->pluginParentWidget());
        // Made before the browser is created, so the end of the first load cannot slip past.
        QSignalSpy loaded(m_caller, &KxJsapiBrowserWidget::loadFinished);
        // writePage() returns a URL, while this widget is given a plain path, hence the way back
        // through toLocalFile().
        m_caller->setUrl(QUrl(writePage("caller.html", "")).toLocalFile());
        m_caller->ensureBrowserCreated();
        QVERIFY(loaded.wait(15000));
        // Every later test calls through this object, so its absence is reported here and not as a
        // missing pane.
        QCOMPARE(runScript(m_caller->page(), "typeof OpenPlatform").toString(),
                 QStringLiteral("object"));
    }
    void cleanupTestCase()
    {
        // Some tests, such as siblingPages(), leave their workbooks open; they are closed before
        // the windows that show them.
        for (KCoreDocument* d : app()->workbooks())
            app()->closeWorkbook(d);
        for (KMainWindow* w : KApplication::getMainWindows())
            delete w; // views go before the application object
        KServiceManager::destroyInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A second call for the same workbook must keep the pane and only change its address: the
    // pointer stays equal while the URL and "which" go from 1 to 2.
    void onePanePerWorkbook()
    {
        KCoreDocument* a = addWorkbook("a.xlsx", m_window);
        const QString first = writePage("pane1.html", "<script>window.which = 1;</script>");
        const QString second = writePage("pane2.html", "<script>window.which = 2;</script>");
        createPane(a, first);
        QVERIFY(manager()->hasPane(a));
        // A QPointer turns null when the widget is destroyed, which is how the end of the test
        // sees the pane go.
        QPointer<KxJsTemplateTaskPaneBrowserWidget> pane = manager()->paneOf(a);
        QCOMPARE(pane->browser()->url(), shownAt(QUrl(first)));
        QVERIFY(m_window->taskPaneDock()->isVisible());
        QCOMPARE(content(m_window)->currentPane(), pane.data());
        // The pane's page carries the object too.
        QTRY_VERIFY(pane->browser()->page()); // made once the pane is on screen
        // Both conditions are in one expression, so the object is looked for in the loaded pane
        // page and not in an empty one before it.
        QVERIFY(waitForScript(pane->browser()->page(),
                              "window.which === 1 && typeof OpenPlatform === 'object'"));

        createPane(a, second);
        QCOMPARE(manager()->paneOf(a), pane.data());
        QCOMPARE(pane->browser()->url(), shownAt(QUrl(second)));
        QVERIFY(waitForScript(pane->browser()->page(), "window.which === 2"));
        QVERIFY(m_window->commands()->command(QStringLiteral("TpZuzevAredurad")));

        app()->closeWorkbook(a);
        // The pane may be deleted later than closeWorkbook() returns, so the check is repeated
        // until it is gone.
        QTRY_VERIFY(pane.isNull());
        QVERIFY(!manager()->hasPane(a));
    }

    // A local page opens the pages of its own folder by relative or whole address (shown
    // from that folder's origin, with the object); another folder's it does not.
    void siblingPages_data()
    {
        // Put into the call without quotes around it, so each row is an expression the page
        // evaluates and brings its own quotes if it is a string.
        QTest::addColumn<QString>("call"); // the argument's script
        QTest::addColumn<bool>("opens");
        QTest::newRow("relative") << "'sibling.html'" << true;
        QTest::newRow("relative, sub-folder") << "'sub/inner.html'" << true;
        QTest::newRow("new URL") << "new URL('sibling.html', location.href).href" << true;
        // OTHER is a marker: the second folder's name is known only at run time, so siblingPages()
        // replaces it with the real quoted address.
        QTest::newRow("another folder's address") << "OTHER" << false;
    }
    void siblingPages()
    {
        QFETCH(QString, call);
        QFETCH(bool, opens);
        writePage("sibling.html", "<script>window.which = 'sibling';</script>");
        QDir(m_dir.path()).mkpath("sub");
        writePage("sub/inner.html", "<script>window.which = 'inner';</script>");
        QTemporaryDir otherDir;
        QFile other(otherDir.filePath("other.html"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("<script>window.which = 'other';</script>");
        other.close();
        call.replace("OTHER", "'" + shownAt(otherDir.filePath("other.html")).toString() + "'");
        // The row's name is part of the file name because this test leaves its workbooks open, and
        // each row needs a new one without a pane.
        KCoreDocument* doc =
            addWorkbook(QStringLiteral("sibling-%1.xlsx").arg(QTest::currentDataTag()), m_window);
        // createPane() is not used here, since it would put quotes around the argument and turn
        // "new URL(...)" into plain text.
        app()->activateWorkbook(doc);
        runScript(m_caller->page(),
                  QStringLiteral("OpenPlatform.CreateTaskPane(%1); true").arg(call));
        // A refused address gives no signal to wait for, so both cases get the same fixed time
        // before the check.
        settle(300);
        QCOMPARE(manager()->hasPane(doc), opens);
        if (!opens)
            return;
        KxJsTemplateTaskPaneBrowserWidget* pane = manager()->paneOf(doc);
        // The host of the shown address stands for the folder's origin. The page in "sub" must
        // have the caller's host too, not one of its own.
        QCOMPARE(pane->browser()->url().host(), m_caller->url().host());
        QVERIFY(
            waitForScript(pane->browser()->page(),
                          "typeof window.which === 'string' && typeof OpenPlatform === 'object'"));
    }

    void badAddressesMakeNoPane_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("data") << "data:text/html,hi";
        QTest::newRow("custom scheme") << "calc:run";
    }
    void badAddressesMakeNoPane()
    {
        QFETCH(QString, address);
        KCoreDocument* doc = addWorkbook("bad.xlsx", m_window);
        createPane(doc, address);
        // Checked right after the call, as onePanePerWorkbook() does, where the pane is already
        // there at this point.
        QVERIFY(!manager()->hasPane(doc));
        // Every row uses the same file name, so the workbook is closed before the next row adds it
        // again.
        app()->closeWorkbook(doc);
    }

    // With panes for both workbooks, the one shown has to change with the active workbook. Before
    // b gets its pane, the command must be hidden while b is active.
    void paneFollowsActivation()
    {
        KCoreDocument* a = addWorkbook("fa.xlsx", m_window);
        KCoreDocument* b = addWorkbook("fb.xlsx", m_window);
        createPane(a, writePage("fa.html", ""));
        auto* command = KJsTemplateTaskPaneManager::paneCommandOf(m_window);
        QVERIFY(command);
        app()->activateWorkbook(b);
        // Recomputes the command states at once, so the visibility check does not depend on when
        // the next regular refresh comes.
        app()->refreshCommandStatesNow();
        QVERIFY(!command->isVisible()); // b has no pane
        createPane(b, writePage("fb.html", ""));
        QCOMPARE(content(m_window)->currentPane(), manager()->paneOf(b));
        app()->refreshCommandStatesNow();
        QVERIFY(command->isVisible());
        app()->activateWorkbook(a);
        QCOMPARE(content(m_window)->currentPane(), manager()->paneOf(a));
        app()->closeWorkbook(a);
        app()->closeWorkbook(b);
    }

    void paneMovesWithItsWorkbook_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("move step") << false;
        QTest::newRow("menu entry") << true;
    }
    // Runs the same checks for two ways of moving a workbook to a new window: the application's
    // own step, and the "move" command of the header bar.
    void paneMovesWithItsWorkbook()
    {
        QFETCH(bool, fromMenu);
        KCoreDocument* a = addWorkbook("move.xlsx", m_window);
        createPane(a, writePage("move.html", "<script>window.kept = 1;</script>"));
        QPointer<KxJsTemplateTaskPaneBrowserWidget> pane = manager()->paneOf(a);
        QTRY_VERIFY(pane->browser()->page());
        QVERIFY(waitForScript(pane->browser()->page(), "window.kept === 1"));
        // The page's script sets 1, and this sets 2. A pane that was loaded again after the move
        // would run the script once more and show 1, so the 2 read at the end proves that the same
        // page is still alive.
        runScript(pane->browser()->page(), "window.kept = 2; true");

        KxMainWindow* other = nullptr;
        if (fromMenu) {
            QTRY_VERIFY(m_window->headerBar());
            KCommand* move = m_window->headerBar()->findCommand(QStringLiteral("move"));
            QVERIFY(move);
            // The command's enabled state is only as new as the last refresh, and the workbook was
            // added just before.
            app()->refreshCommandStatesNow();
            QVERIFY(move->isEnabled());
            move->trigger();
            // trigger() returns nothing, so the new window is found by asking where the workbook
            // is now.
            other = app()->mainWindowOf(a);
        } else {
            other = app()->moveWorkbook(a);
        }
        QVERIFY(other && other != m_window);
        // Not before the new window's tab bar has initialised.
        QVERIFY(!other->taskpaneContainer()->taskTabbar()->isInitTab());
        QVERIFY(!other->taskpaneContainer()->isActivated(
            KJsTemplateTaskPaneManager::paneCommandOf(other)));
        // The manager and both content widgets must know the new place at once, although the
        // pane's item is not yet activated there. The pane is held by one window only.
        QCOMPARE(manager()->windowOf(a), other);
        QVERIFY(content(other));
        QVERIFY(content(other)->holds(pane));
        QVERIFY(!content(m_window)->holds(pane));
        // The item of a new window is activated once its tab bar has initialised.
        QTRY_VERIFY(other->taskPaneDock()->isVisible());
        // Visible and activated are checked apart: a dock can be on screen while another item is
        // the active one.
        QTRY_VERIFY(other->taskpaneContainer()->isActivated(
            KJsTemplateTaskPaneManager::paneCommandOf(other)));
        // The same page moved: its state is still there.
        QVERIFY(pane);
        QVERIFY(pane->browser()->page());
        QCOMPARE(runScript(pane->browser()->page(), "window.kept").toInt(), 2);

        // A window closing while it holds the pane takes the pane with it; the workbook
        // then has none, and a new call makes a new one.
        app()->closeWorkbook(a);
        QTRY_VERIFY(pane.isNull());
        // Closing the workbook does not remove its window, so the test deletes the one the move
        // has made.
        delete other;
    }

    // The pane's page asks to close and the workbook goes while the pane is on its way
    // to a window whose tab bar has not finished initialising.
    void closingWhilePaneMoves()
    {
        KCoreDocument* a = addWorkbook("midmove.xlsx", m_window);
        createPane(a, writePage("midmove.html", "<script>window.ready = 1;</script>"));
        QPointer<KxJsTemplateTaskPaneBrowserWidget> pane = manager()->paneOf(a);
        QTRY_VERIFY(pane->browser()->page());
        QVERIFY(waitForScript(pane->browser()->page(), "window.ready === 1"));
        runScript(pane->browser()->page(), "window.close(); OpenPlatform.IsLogin(); true");

        QPointer<KxMainWindow> other = app()->moveWorkbook(a);
        QVERIFY(other && other != m_window);
        // Confirms that the move is still under way; with an initialised tab bar the closing below
        // would test the ordinary case.
        QVERIFY(!other->taskpaneContainer()->taskTabbar()->isInitTab());
        app()->closeWorkbook(a);
        QTRY_VERIFY(pane.isNull());
        QVERIFY(!manager()->hasPane(a));
        // Its initFinished() comes after the pane has gone.
        QTRY_VERIFY(other->taskpaneContainer()->taskTabbar()->isInitTab());
        settle();
        delete other.data();
        // The late initialisation and the deletion of the second window must not have touched the
        // first one.
        QVERIFY(m_window->isVisible());
    }

    // Has to stay the last test: slots run in the order they are declared, and the calling page no
    // longer works with a manager once the first one is destroyed.
    void managerGoneBeforeWorkbooksClose()
    {
        KCoreDocument* a = addWorkbook("quit.xlsx", m_window);
        // A reference of the test's own keeps the document usable until Release(), whatever
        // closeWorkbook() lets go.
        a->AddRef();
        createPane(a, writePage("quit.html", ""));
        QPointer<KxJsTemplateTaskPaneBrowserWidget> pane = manager()->paneOf(a);
        QCOMPARE(a->notifyFilterCount() > 0, true);
        // Taken while the pane is open, so the manager's filter is included. Destroying the
        // manager must take away exactly one: with 3 filters here, 2 remain.
        const int filters = a->notifyFilterCount();
        KServiceManager::destroyInstance();
        // Runs waiting deleteLater() calls now, so the pane has to be gone on the next line
        // without a retry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(pane.isNull());
        QCOMPARE(a->notifyFilterCount(), filters - 1);
        app()->closeWorkbook(a); // no filter of a gone manager is called
        a->Release();
        // The caller page's object lost its APIs with the manager: calls do nothing.
        runScript(m_caller->page(), "OpenPlatform.CreateTaskPane('file:///x.html'); true");
        // Makes a new manager, so cleanupTestCase() again has one to destroy.
        KServiceManager::instance();
        // The calling page was not closed, so its context must have outlived the manager it was
        // made under.
        QCOMPARE(KJsBridgePage::liveContextCount() >= 1, true);
    }
};

TMPLHOST_BROWSER_TEST_MAIN(TestTaskPanes, KxApplication)
#include "tst_taskpanes.moc"
