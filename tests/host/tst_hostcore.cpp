// The host core as plug-ins meet it: main windows and their ribbon, command refreshes,
// workbooks with their views and close notifications, the plug-in registry, skins,
// icons and translations.

#include <QDockWidget>
#include <QJsonDocument>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

#include "kapplication.h"
#include "kappskin.h"
#include "kapptranslators.h"
#include "kcommands.h"
#include "kcoredocumentimpl.h"
#include "kdrawhelper.h"
#include "kframewindow.h"
#include "klistcommand.h"
#include "kliteconfirmdlg.h"
#include "klitestyle.h"
#include "kmainwindow.h"
#include "kmdiarea.h"
#include "krbtabcommand.h"
#include "krbtabwidget.h"
#include "xlsxfixture.h"

namespace
{

// Notes the lite layer's skin when the application palette reaches it.
class PaletteWatcher : public QWidget
{
public:
    // Gets one entry per PaletteChange event, in order of arrival and with repeats kept.
    // skinReachesTheLiteLayer() requires the list to be non-empty and every entry to be the new
    // skin.
    QStringList skinsAtPaletteChange;

protected:
    void changeEvent(QEvent* event) override
    {
        // The skin name is read while the event is being delivered, so the entry proves the order:
        // had the palette arrived before the lite layer switched, the old name would be stored
        // here. Reading it after the switch would hide that.
        if (event->type() == QEvent::PaletteChange)
            skinsAtPaletteChange << KLiteStyle::skinName();
        QWidget::changeEvent(event);
    }
};

// Counts the host's calls.
class CountingCommand : public KTriggerCommand
{
public:
    using KTriggerCommand::KTriggerCommand;
    void update() override { ++updates; }
    void onTriggered() override { ++triggers; }
    // Adding a command or opening a workbook also queues refreshes, so the tests compare this with
    // a value taken just before the step and never with a fixed number.
    int updates = 0;
    int triggers = 0;
};

class CountingTab : public KRbTabCommand
{
public:
    using KRbTabCommand::KRbTabCommand;
    void update() override { ++updates; }
    void onTriggered() override { ++triggers; }
    int updates = 0;
    int triggers = 0;
};

// A tab that its first update() shows, as a plug-in's tab for a workbook of its kind.
class ShownOnUpdateTab : public KRbTabCommand
{
public:
    using KRbTabCommand::KRbTabCommand;
    // The visibility changes in the middle of a refresh, so isVisible() also tells a test whether
    // the refresh has already run.
    void update() override { setVisible(true); }
};

// Counts the group frames the ribbon lays into its panel: each render lays them anew.
class GroupCounter : public QObject
{
public:
    // Not reset between renders. The test notes the count after one render and expects a multiple
    // of it later.
    int laidOut = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ChildAdded is sent at the moment of parenting, so a frame counts only if it already
        // carries its object name by then. One constructed with the panel as its parent and named
        // afterwards would still be nameless here and be missed.
        if (event->type() == QEvent::ChildAdded &&
            static_cast<QChildEvent*>(event)->child()->objectName() == QLatin1String("KRbGroup"))
            ++laidOut;
        // The base class returns false, so the panel still receives the event and lays out as
        // usual.
        return QObject::eventFilter(watched, event);
    }
};

struct Notification {
    int code;
    uint32_t kind;
    // A bare address with no reference taken. After the close it may be compared, but not
    // followed.
    IKCoreObject* object;
    QString name; // read during the call: the document is still alive then
};

// Keeps a record of each call it gets and, if told to, removes itself from the document during the
// call. That removal alters the filter list while the document is still notifying, so
// closeNotifiesFilters() puts such a filter ahead of an ordinary one and checks that both are
// called.
class RecordingFilter : public IKCoreNotifyFilter
{
public:
    explicit RecordingFilter(bool unregisterInside) : m_unregister(unregisterInside) {}
    int notify(int code, IKCoreObject* object) override
    {
        Notification n{code, object->getKind(), object, {}};
        // The cast is unchecked. It holds because the tests register these filters on workbooks
        // only; closeNotifiesFilters() compares the recorded kind as well.
        auto* doc = static_cast<IKCoreDocument*>(object);
        BSTR name = nullptr;
        // The BSTR belongs to the caller. If the call fails, name is still null and
        // SysFreeString() accepts null, so both outcomes share the same clean-up and n.name just
        // stays empty.
        if (SUCCEEDED(doc->get_Name(&name)))
            n.name = QString::fromUtf16(name, int(SysStringLen(name)));
        SysFreeString(name);
        seen << n;
        if (m_unregister)
            doc->unregisterNotifyFilter(this);
        return 1;
    }
    QList<Notification> seen;

private:
    bool m_unregister;
};

KxApplication* app()
{
    return KxApplication::instance();
}

// Makes a window and runs the event loop until its header bar exists, for 2 seconds at most. The
// bar is tested first because waiting for a signal that has already been emitted would use up the
// whole time.
KxMainWindow* shownWindow()
{
    auto* w = app()->createMainWindow();
    if (!w->headerBar()) {
        QSignalSpy ready(w, &KMainWindow::headerBarReady);
        ready.wait(2000);
    }
    return w;
}

// Needs a window whose header bar is built, which is why the tests take theirs from shownWindow().
// The result is the root list whose sub-commands are the ribbon's tabs.
KListCommand* tabsOf(KxMainWindow* w)
{
    return qobject_cast<KListCommand*>(w->headerBar()->command());
}

} // namespace

// Qt Test calls the private slots in the order declared, with initTestCase() once before the
// others and cleanup() after each test, or after each row of a test with data. The tests share one
// application and one folder, but each starts without workbooks or windows and with the classic
// skin.
class TestHostCore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void headerBarBuiltAfterShow();
    void refreshUpdatesEveryCommandOnce();
    void refreshHappensAfter_data();
    void refreshHappensAfter();
    void ribbonShowsVisibleTabsAndTriggersOnClick();
    void tabShownByTheQueuedRefreshRendersOnce();
    void dumpJson();
    void viewsAndActiveDocument();
    void moveToAnotherWindow();
    void closeNotifiesFilters();
    void badWorkbookIsReportedNotOpened();
    void problemBoxShowsNamesAsText();
    void sheetAsLargeAsAnIntIsCutToAGlance_data();
    void sheetAsLargeAsAnIntIsCutToAGlance();
    void sheetGridShowsWhatAWindowCan();
    void pluginRegistry();
    void skins();
    void skinReachesTheLiteLayer();
    void glyphsFollowTheSkin();
    void icons();
    void translations_data();
    void translations();
    void hostCatalogue();

private:
    QString fixture(const QString& name, const QString& templateId = QString());
    // Lives as long as the test object, so a file written by one test is still there for the next.
    QTemporaryDir m_dir;
};

void TestHostCore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(app());
}

void TestHostCore::cleanup()
{
    // Runs after a failed test too, since a failing check returns from the test at once and leaves
    // its workbooks and windows behind. Workbooks are closed first, so the windows deleted next no
    // longer hold any.
    for (KCoreDocument* d : app()->workbooks())
        app()->closeWorkbook(d);
    for (KMainWindow* w : KApplication::getMainWindows())
        delete w;
    // skins() and skinReachesTheLiteLayer() begin by checking for this skin and take their light
    // reference colours from it.
    KApplication::skin()->setCurSkinName(QStringLiteral("classic"));
}

QString TestHostCore::fixture(const QString& name, const QString& templateId)
{
    const QString path = m_dir.filePath(name);
    // A file is written once per name. A second call with the same name returns the existing file,
    // whatever templateId it passes, so a test that needs another id must use another name.
    if (!QFile::exists(path))
        XlsxFixture::writeWithTemplateId(path, templateId);
    return path;
}

void TestHostCore::headerBarBuiltAfterShow()
{
    auto* w = new KxMainWindow;
    // The spy is created after the first window and before the second, so exactly one signal is
    // expected. No event loop runs before the check, which means the signal has to come from
    // within the constructor.
    QSignalSpy added(app(), &KApplication::mainWindowAdded);
    auto* w2 = new KxMainWindow;
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).value<KxMainWindow*>(), w2);
    delete w2;

    // Connected before show(), so the signal cannot be missed however early it comes.
    QSignalSpy ready(w, &KMainWindow::headerBarReady);
    QVERIFY(!w->headerBar());
    w->show();
    // Not during show(): plug-ins that attach at once must wait for the signal.
    QVERIFY(!w->headerBar());
    QVERIFY(ready.wait(2000));
    QCOMPARE(ready.count(), 1);
    QVERIFY(w->headerBar());
    QCOMPARE(ready.at(0).at(0).value<KRbTabWidget*>(), w->headerBar());
    QVERIFY(qobject_cast<KListCommand*>(w->headerBar()->command()));
    // Shown again: still the one header bar.
    w->hide();
    w->show();
    // Gives a second, deferred build time to show itself; checking straight after show() would
    // pass even if one were queued.
    QTest::qWait(20);
    QCOMPARE(ready.count(), 1);
}

void TestHostCore::refreshUpdatesEveryCommandOnce()
{
    KxMainWindow* w = shownWindow();
    auto* tab = new CountingTab(w, tabsOf(w));
    auto* group = new KListCommand(w, tabsOf(w));
    auto* button = new CountingCommand(w, tabsOf(w));
    // Never added to a tab or group, only to the window's registry below. Its count shows that a
    // refresh reaches registered commands that the ribbon does not contain.
    auto* registeredOnly = new CountingCommand(w, w);
    tabsOf(w)->addSubCommand(tab);
    tab->addSubCommand(group);
    group->addSubCommand(button);
    // In the ribbon and the registry: still one update per refresh.
    w->commands()->addCommand(QStringLiteral("btn"), button);
    w->commands()->addCommand(QStringLiteral("other"), registeredOnly);
    // Lets the refresh queued by the added commands run before the starting counts are taken.
    QTest::qWait(10);
    const int before = button->updates;
    const int beforeTab = tab->updates;
    const int beforeOther = registeredOnly->updates;
    app()->refreshCommandStatesNow();
    QCOMPARE(button->updates, before + 1);
    QCOMPARE(tab->updates, beforeTab + 1);
    QCOMPARE(registeredOnly->updates, beforeOther + 1);
    // A command deleted from inside a refresh does not crash the walk.
    delete registeredOnly;
    // The deleted command had been registered as "other" and was never taken out by hand, so this
    // walk must pass over it. The button was updated by both direct refreshes, hence before + 2.
    app()->refreshCommandStatesNow();
    QCOMPARE(button->updates, before + 2);
}

enum class Trigger { CommandAdded, WorkbookOpened, DocumentSwitch, SkinChange, ButtonClick };
// Needed for the enum to be a test data column and to be read by QFETCH. The macro has to stand at
// global scope, ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(Trigger)

void TestHostCore::refreshHappensAfter_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::newRow("command added") << Trigger::CommandAdded;
    QTest::newRow("workbook opened") << Trigger::WorkbookOpened;
    QTest::newRow("document switch") << Trigger::DocumentSwitch;
    QTest::newRow("skin change") << Trigger::SkinChange;
    QTest::newRow("button click") << Trigger::ButtonClick;
}

// Each row starts from the same state: a counting tab with one button, and two open workbooks of
// which b.xlsx is active. One trigger is then fired, and the tab's update count must grow without
// any direct call to refresh.
void TestHostCore::refreshHappensAfter()
{
    QFETCH(Trigger, trigger);
    KxMainWindow* w = shownWindow();
    auto* tab = new CountingTab(w, tabsOf(w));
    tabsOf(w)->addSubCommand(tab);
    auto* button = new CountingCommand(w, tab);
    button->setText(QStringLiteral("Count"));
    tab->addSubCommand(button);
    app()->openWorkbook(fixture(QStringLiteral("a.xlsx")), w);
    app()->openWorkbook(fixture(QStringLiteral("b.xlsx")), w);
    QTest::qWait(10);
    // The click case searches for a real QToolButton, so the tab has to be current and its panel
    // rendered before that.
    w->headerBar()->setCurrentTab(tab);
    w->headerBar()->renderNow();
    const int before = tab->updates;
    switch (trigger) {
    case Trigger::CommandAdded:
        w->commands()->addCommand(QStringLiteral("late"), new CountingCommand(w, w));
        break;
    case Trigger::WorkbookOpened:
        // A name not opened before in this test. Opening a.xlsx or b.xlsx again would only
        // activate the open copy.
        app()->openWorkbook(fixture(QStringLiteral("c.xlsx")), w);
        break;
    case Trigger::DocumentSwitch:
        // b.xlsx was opened last and is active, so this is a real switch between documents.
        app()->activateWorkbook(app()->findWorkbook(QStringLiteral("a.xlsx")));
        break;
    case Trigger::SkinChange:
        KApplication::skin()->setCurSkinName(QStringLiteral("midnight_dark"));
        break;
    case Trigger::ButtonClick: {
        QToolButton* b = nullptr;
        for (QToolButton* t : w->headerBar()->findChildren<QToolButton*>())
            if (t->text() == QLatin1String("Count"))
                b = t;
        QVERIFY(b);
        b->click();
        QCOMPARE(button->triggers, 1);
        break;
    }
    }
    // The refresh is coalesced into the next turn of the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(tab->updates > before, 2000);
    // Taken as soon as the count has grown. If it went from 4 to 5, it must still be 5 after 20
    // ms; a second refresh queued by the same trigger would make it 6.
    const int after = tab->updates;
    QTest::qWait(20);
    QCOMPARE(tab->updates, after); // once, not once per signal
}

void TestHostCore::ribbonShowsVisibleTabsAndTriggersOnClick()
{
    KxMainWindow* w = shownWindow();
    KRbTabWidget* bar = w->headerBar();
    auto* tab = new CountingTab(w, tabsOf(w));
    tab->setText(QStringLiteral("Plug Tab"));
    // Hidden before it is added, so no render can have shown it yet.
    tab->setVisible(false);
    tabsOf(w)->addSubCommand(tab);
    bar->renderNow();
    auto* tabBar = bar->findChild<QTabBar*>();
    QVERIFY(tabBar);
    // Reads the bar afresh at each call, since a render may change which tabs it holds and where
    // they are.
    auto tabTexts = [tabBar] {
        QStringList out;
        for (int i = 0; i < tabBar->count(); ++i)
            out << tabBar->tabText(i);
        return out;
    };
    QVERIFY(!tabTexts().contains("Plug Tab"));
    tab->setVisible(true);
    // Changing the visibility only queues a render, so the bar is polled until it has caught up.
    QTRY_VERIFY(tabTexts().contains("Plug Tab"));
    const int index = tabTexts().indexOf("Plug Tab");
    QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(index).center());
    QCOMPARE(tab->triggers, 1);
    QCOMPARE(bar->currentTab(), tab);
    // Hidden again: gone from the bar, and the current tab falls back to a visible one.
    tab->setVisible(false);
    QTRY_VERIFY(!tabTexts().contains("Plug Tab"));
    QVERIFY(bar->currentTab() != tab);
    // Hiding a tab takes it off the bar but not out of the command tree, which is what
    // findCommand() searches.
    QCOMPARE(bar->findCommand(QStringLiteral("Plug Tab")), tab);
    QCOMPARE(bar->findCommand(QStringLiteral("home"))->text(), QStringLiteral("Home"));
}

void TestHostCore::tabShownByTheQueuedRefreshRendersOnce()
{
    KxMainWindow* w = shownWindow();
    KRbTabWidget* bar = w->headerBar();
    // Lets the new window's own queued renders finish, so that the counter installed below does
    // not count them.
    QTest::qWait(20);
    auto* tabBar = bar->findChild<QTabBar*>();
    QVERIFY(tabBar);
    GroupCounter groups;
    // The counter is a local object and the window outlives it until cleanup(). Qt drops an event
    // filter by itself when the filter object is destroyed.
    bar->findChild<QWidget*>(QStringLiteral("KRbPanel"))->installEventFilter(&groups);
    // As in the ribbon's first build: a change queues a render and a refresh, and
    // renderNow() serves the render at once...
    auto* early = new CountingTab(w, tabsOf(w));
    early->setText(QStringLiteral("Early"));
    tabsOf(w)->addSubCommand(early);
    bar->renderNow();
    const int perRender = groups.laidOut;
    QVERIFY(perRender > 0);
    // ...then a hidden tab arrives (a plug-in's, during headerBarReady) that the
    // refresh queued before it shows.
    auto* late = new ShownOnUpdateTab(w, tabsOf(w));
    late->setText(QStringLiteral("Late"));
    late->setVisible(false);
    tabsOf(w)->addSubCommand(late);
    // Shows that the queued refresh has not run yet, because the tab's update() would have made it
    // visible.
    QVERIFY(!late->isVisible());
    auto lateShown = [tabBar] {
        for (int i = 0; i < tabBar->count(); ++i)
            if (tabBar->tabText(i) == QLatin1String("Late"))
                return true;
        return false;
    };
    QTRY_VERIFY(lateShown());
    QTest::qWait(20);
    // One render shows the tab: none ran before the refresh with it still hidden.
    QCOMPARE(groups.laidOut, 2 * perRender);
}

// Dumps a command tree built by hand. The commands get a null window, so the dump works without a
// main window or a header bar.
void TestHostCore::dumpJson()
{
    KListCommand root;
    auto* tab = new KRbTabCommand(nullptr, &root);
    tab->setText(QStringLiteral("T"));
    // The dump takes its "id" from this dynamic property; commands without it are written with an
    // empty id.
    tab->setProperty("id", QStringLiteral("tabid"));
    root.addSubCommand(tab);
    auto* group = new KListCommand(nullptr, tab);
    tab->addSubCommand(group);
    auto* b1 = new KTriggerCommand(nullptr, group);
    b1->setText(QStringLiteral("One"));
    auto* b2 = new KTriggerCommand(nullptr, group);
    b2->setText(QStringLiteral("Two"));
    b2->setVisible(false);
    group->addSubCommand(b1);
    group->addSubCommand(b2);
    const QByteArray json =
        QJsonDocument(KRbTabWidget::toJson(&root)).toJson(QJsonDocument::Compact);
    // The comparison can be by text because QJsonObject keeps its keys sorted: children, id, text,
    // visible. The root list is not written itself, the outer array holds its children, and the
    // hidden command is listed with "visible":false instead of being left out.
    QCOMPARE(json,
             QByteArray(
                 R"([{"children":[{"children":[{"children":[],"id":"","text":"One",)"
                 R"("visible":true},{"children":[],"id":"","text":"Two","visible":false}],)"
                 R"("id":"","text":"","visible":true}],"id":"tabid","text":"T","visible":true}])"));
}

void TestHostCore::viewsAndActiveDocument()
{
    KxMainWindow* w = shownWindow();
    QSignalSpy activated(app(), &KxApplication::documentActivated);
    KCoreDocument* a = app()->openWorkbook(fixture(QStringLiteral("a.xlsx")), w);
    KCoreDocument* b = app()->openWorkbook(fixture(QStringLiteral("b.xlsx")), w);
    QVERIFY(a && b);
    auto activeOfWindow = [w]() -> IKCoreDocument* {
        IKView* view = w->getActiveCoreView();
        return view ? view->getDocument() : nullptr;
    };
    QCOMPARE(activeOfWindow(), static_cast<IKCoreDocument*>(b));
    QCOMPARE(KxApplication::coreApplication()->getActiveDocument(), activeOfWindow());
    QVERIFY(!activated.isEmpty());
    // The signal carries the document's address as a decimal string. The cast to the interface
    // comes first because with several base classes the interface's address can differ from the
    // object's, and the number would then not match.
    QCOMPARE(activated.last().at(0).toString(),
             QString::number(quintptr(static_cast<IKCoreDocument*>(b))));

    QVERIFY(app()->activateWorkbook(a));
    QCOMPARE(activeOfWindow(), static_cast<IKCoreDocument*>(a));
    QCOMPARE(activated.last().at(0).toString(),
             QString::number(quintptr(static_cast<IKCoreDocument*>(a))));
    // Opening the same file again activates it instead of a second copy.
    QCOMPARE(app()->openWorkbook(fixture(QStringLiteral("b.xlsx")), w), b);
    QCOMPARE(app()->workbooks().size(), 2);
    QCOMPARE(activeOfWindow(), static_cast<IKCoreDocument*>(b));
    // A view handed out holds its document: it still answers after the sub-window closed.
    IKView* view = w->getActiveCoreView();
    // The test takes its own reference before the workbook is closed. Without it nothing here
    // would keep the view alive for the calls that follow, and the Release() below gives it back.
    view->AddRef();
    app()->closeWorkbook(b);
    QCOMPARE(view->getDocument() != nullptr, true);
    BSTR name = nullptr;
    QCOMPARE(view->getDocument()->get_Name(&name), S_OK);
    QCOMPARE(QString::fromUtf16(name), QStringLiteral("b.xlsx"));
    SysFreeString(name);
    view->Release();
    // With the active workbook closed, the one that remains in the window becomes active.
    QCOMPARE(activeOfWindow(), static_cast<IKCoreDocument*>(a));
}

void TestHostCore::moveToAnotherWindow()
{
    KxMainWindow* first = shownWindow();
    KCoreDocument* a = app()->openWorkbook(fixture(QStringLiteral("a.xlsx")), first);
    KCoreDocument* b = app()->openWorkbook(fixture(QStringLiteral("b.xlsx")), first);
    // Created after both workbooks are open, so only windows and activations caused by the moves
    // are counted.
    QSignalSpy added(app(), &KApplication::mainWindowAdded);
    QSignalSpy activated(app(), &KxApplication::documentActivated);
    // Only one window: the move makes a second.
    KxMainWindow* second = app()->moveWorkbook(b);
    QVERIFY(second && second != first);
    QCOMPARE(added.count(), 1);
    QCOMPARE(app()->mainWindowOf(b), second);
    QVERIFY(!first->subWindowOf(b));
    QCOMPARE(KxApplication::currentMainWindow(), second);
    QCOMPARE(activated.last().at(0).toString(), coreDocumentKey(b));
    // The MDI sub-window's widget carries the document's identity.
    const auto subs = second->mdiArea()->subWindowList();
    QCOMPARE(subs.size(), 1);
    auto* content = qobject_cast<KxSubWindow*>(subs.at(0)->widget());
    QVERIFY(content);
    QCOMPARE(content->coreDocument(), static_cast<IKCoreDocument*>(b));
    // With two windows, a move goes to the other one; no third window.
    QCOMPARE(app()->moveWorkbook(a), second);
    QCOMPARE(added.count(), 1);
    QCOMPARE(second->mdiArea()->subWindowList().size(), 2);
    // Both workbooks have left, and the first window stays open with no active view.
    QCOMPARE(first->getActiveCoreView(), nullptr);
}

void TestHostCore::closeNotifiesFilters()
{
    KxMainWindow* w = shownWindow();
    KCoreDocument* a = app()->openWorkbook(fixture(QStringLiteral("a.xlsx")), w);
    KCoreDocument* b = app()->openWorkbook(fixture(QStringLiteral("b.xlsx")), w);
    // The filters are local objects and the documents call them by address, so the documents must
    // be closed before this function ends. For the last one, registered on b, closing the window
    // at the end does that.
    RecordingFilter selfRemoving(true), staying(false), other(false);
    QCOMPARE(a->registerNotifyFilter(&selfRemoving), S_OK);
    QCOMPARE(a->registerNotifyFilter(&selfRemoving), S_OK); // twice: one registration
    QCOMPARE(a->registerNotifyFilter(&staying), S_OK);
    QCOMPARE(b->registerNotifyFilter(&other), S_OK);
    // Two filters from three registrations, as the repeated one counts once.
    QCOMPARE(a->notifyFilterCount(), 2);
    app()->closeWorkbook(a);
    // The self-removing filter is first in line. That the second also has exactly one entry shows
    // that a removal during the notification skips nobody.
    for (RecordingFilter* f : {&selfRemoving, &staying}) {
        QCOMPARE(f->seen.size(), 1);
        QCOMPARE(f->seen.at(0).code, kCoreNotifyClose);
        QCOMPARE(f->seen.at(0).kind, kCoreKindWorkbook);
        QCOMPARE(f->seen.at(0).object, static_cast<IKCoreObject*>(a));
        QCOMPARE(f->seen.at(0).name, QStringLiteral("a.xlsx"));
    }
    QVERIFY(other.seen.isEmpty());
    QCOMPARE(app()->workbooks().size(), 1);
    // Closing a sub-window as a user does closes its workbook the same way.
    KCoreDocument* c = app()->openWorkbook(fixture(QStringLiteral("c.xlsx")), w);
    RecordingFilter third(false);
    c->registerNotifyFilter(&third);
    // subWindowOf() gives the content widget; its parent is the MDI frame, the part that a user
    // closes.
    w->subWindowOf(c)->parentWidget()->close();
    QTRY_COMPARE(third.seen.size(), 1);
    QVERIFY(!w->subWindowOf(c));
    QCOMPARE(app()->workbooks().size(), 1);
    // Closing the window closes the rest of its workbooks.
    w->close();
    // Checked without waiting, so the notification has to be sent during close() itself.
    QCOMPARE(other.seen.size(), 1);
    QVERIFY(app()->workbooks().isEmpty());
}

void TestHostCore::badWorkbookIsReportedNotOpened()
{
    KxMainWindow* w = shownWindow();
    const QString bad = m_dir.filePath(QStringLiteral("notes.xlsx"));
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The name ends in .xlsx but the content is no archive, so the refusal must come from reading
    // the file. The message has to give both the file's name and the reason.
    f.write("just text");
    f.close();
    QString error;
    QVERIFY(!app()->openWorkbook(bad, w, &error));
    QVERIFY2(error.contains(QStringLiteral("notes.xlsx")) &&
                 error.contains(QStringLiteral("not a zip")),
             qPrintable(error));
    QVERIFY(app()->workbooks().isEmpty());
    QCOMPARE(w->getActiveCoreView(), nullptr);
}

// With a person watching, the problem's box names the file as it is: a name that looks
// like markup is not rendered as markup.
void TestHostCore::problemBoxShowsNamesAsText()
{
    KxMainWindow* w = shownWindow();
    const QString name = QStringLiteral("<h1 style='color:red'>Big</h1><a href='x'>link</a>.xlsx");
    QString text;
    // Starts with a value other than the expected one, so only the box's own setting can make the
    // last check pass.
    Qt::TextFormat format = Qt::AutoText;
    // Queued before the call because openWorkbook() does not return while its modal box is up. The
    // box's own event loop runs this function, which reads the box and accepts it; otherwise the
    // test would wait for ever.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Without a box the text stays empty, and the check below fails instead of a null pointer
        // being followed.
        if (!box)
            return;
        text = box->text();
        format = box->textFormat();
        box->accept();
    });
    app()->setInteractive(true);
    QVERIFY(!app()->openWorkbook(m_dir.filePath(name), w));
    // Switched back before the text and format are checked, since a failing check returns at once
    // and later tests would then meet modal boxes.
    app()->setInteractive(false);
    QVERIFY2(text.contains(name), qPrintable(text));
    QCOMPARE(format, Qt::PlainText);
}

void TestHostCore::sheetAsLargeAsAnIntIsCutToAGlance_data()
{
    // Counts a document may carry (a reader's, or a plug-in's content), the grid shown.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("gridRows");
    QTest::addColumn<int>("gridColumns");
    // A small sheet is filled up to a grid of 60 rows and 26 columns, while the large ones below
    // are cut to 5000 by 200.
    QTest::newRow("small") << 3 << 2 << 60 << 26;
    QTest::newRow("last row and column") << 1048576 << 16384 << 5000 << 200;
    // Adding even one to these counts would overflow an int, so the layout has to limit them
    // before it calculates with them.
    QTest::newRow("INT_MAX") << INT_MAX << INT_MAX << 5000 << 200;
}

void TestHostCore::sheetAsLargeAsAnIntIsCutToAGlance()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, gridRows);
    QFETCH(int, gridColumns);
    KXlsxContent content;
    content.rowCount = rows;
    // The cell in the last row and column comes first. With INT_MAX rows its row is 2147483646,
    // far outside the 5000 shown, so it must be skipped without keeping the next cell from its
    // place.
    content.columnCount = columns;
    content.cells = {{rows - 1, columns - 1, QStringLiteral("far")},
                     {0, 0, QStringLiteral("near")}};
    KCoreDocument* doc =
        KCoreDocument::fromContent(m_dir.filePath(QStringLiteral("far.xlsx")), content);
    {
        // The inner block destroys the sub-window before the test releases its own reference to
        // the document.
        KxSubWindow sub(doc);
        auto* grid = sub.findChild<QTableWidget*>();
        QVERIFY(grid);
        QCOMPARE(grid->rowCount(), gridRows);
        QCOMPARE(grid->columnCount(), gridColumns);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("near"));
    }
    doc->Release();
}

void TestHostCore::sheetGridShowsWhatAWindowCan()
{
    KXlsxContent content;
    content.rowCount = 7;
    content.columnCount = 3;
    KSheetCell number{6, 0, QStringLiteral("12")};
    number.kind = KSheetCell::Number;
    // Cut, a number would read as another: too wide for its column it is "###".
    KSheetCell wide{6, 1, QStringLiteral("$123,456,789,012.00")};
    wide.kind = KSheetCell::Number;
    // The same long number in a second column. Only the column width differs, so one copy must
    // turn into "#" signs and the other show in full.
    KSheetCell fits = wide;
    fits.column = 2;
    content.cells = {{0, 0, QStringLiteral("Title")},
                     {0, 1, QStringLiteral("under the title")},
                     {2, 0, QStringLiteral("A text that runs on over two empty cells")},
                     {4, 0, QString(1048576, QLatin1Char('x'))},
                     number,
                     wide,
                     fits};
    // First column, last column, width: only column 2 is widened, and column 1 keeps the default.
    content.columnWidths = {{2, 2, 30}};
    // A title over three columns; a range overlapping it is not drawn.
    content.merges = {{0, 0, 1, 3}, {0, 1, 2, 3}};
    KCoreDocument* doc =
        KCoreDocument::fromContent(m_dir.filePath(QStringLiteral("grid.xlsx")), content);
    {
        KxSubWindow sub(doc);
        QTableWidget* grid = sub.grid();
        QCOMPARE(grid->columnSpan(0, 0), 3);
        // This cell has a text in the content, but it lies beneath the merged title and gets no
        // item.
        QCOMPARE(grid->item(0, 1), nullptr);
        // The refused range would have covered row 1, column 1 as well; a span of 1 shows that no
        // part of it was applied.
        QCOMPARE(grid->rowSpan(1, 1), 1);
        QVERIFY(grid->columnSpan(2, 0) > 1);
        // A megabyte of text keeps what a window can show, and no more.
        const QString shown = grid->item(4, 0)->text();
        QVERIFY2(shown.size() > 100 && shown.size() < 20000,
                 qPrintable(QString::number(shown.size())));
        // Nothing else stands in row 4, so the long text may run on to the last column of the
        // grid.
        QCOMPARE(grid->columnSpan(4, 0), grid->columnCount());
        QCOMPARE(grid->columnSpan(6, 0), 1);
        QVERIFY(grid->item(6, 0)->textAlignment() & Qt::AlignRight);
        QVERIFY2(grid->item(6, 1)->text().contains(QRegularExpression("^#+$")),
                 qPrintable(grid->item(6, 1)->text()));
        QVERIFY(grid->columnWidth(2) > 2 * grid->columnWidth(1));
        QCOMPARE(grid->item(6, 2)->text(), fits.text);
    }
    doc->Release();
}

void TestHostCore::pluginRegistry()
{
    QObject service;
    QCOMPARE(KApplication::pluginInstanceObject(QStringLiteral("Svc")), nullptr);
    QVERIFY(KApplication::registerPluginInstanceObject(QStringLiteral("Svc"), &service));
    QCOMPARE(KApplication::pluginInstanceObject(QStringLiteral("Svc")), &service);
    QVERIFY(!KApplication::registerPluginInstanceObject(QString(), &service));
    QVERIFY(!KApplication::registerPluginInstanceObject(QStringLiteral("X"), nullptr));
    QVERIFY(KApplication::unRegisterPluginInstanceObject(QStringLiteral("Svc")));
    QVERIFY(!KApplication::unRegisterPluginInstanceObject(QStringLiteral("Svc")));
    QCOMPARE(KApplication::pluginInstanceObject(QStringLiteral("Svc")), nullptr);
    // An object deleted while registered drops out instead of dangling.
    auto* gone = new QObject;
    KApplication::registerPluginInstanceObject(QStringLiteral("Gone"), gone);
    delete gone;
    // The name was never unregistered; the deletion alone must clear it. The registry therefore
    // has to notice when an object dies.
    QCOMPARE(KApplication::pluginInstanceObject(QStringLiteral("Gone")), nullptr);
}

void TestHostCore::skins()
{
    KAppSkin* skin = KApplication::skin();
    QVERIFY(skin);
    QCOMPARE(skin->getCurSkinName(), QStringLiteral("classic"));
    // Sampled while the classic skin is set, as the light value to hold against the dark one.
    const QColor light = QApplication::palette().color(QPalette::Window);
    QSignalSpy changed(skin, &KAppSkin::skinChanged);
    // The name ends in "_dark" but belongs to no skin, so the ending alone is not enough to be
    // accepted.
    QVERIFY(!skin->setCurSkinName(QStringLiteral("no_such_dark")));
    QCOMPARE(changed.count(), 0);
    QVERIFY(skin->setCurSkinName(QStringLiteral("midnight_dark")));
    QCOMPARE(changed.count(), 1);
    QVERIFY(skin->isDark());
    const QColor dark = QApplication::palette().color(QPalette::Window);
    QVERIFY(dark.lightness() < 80);
    QVERIFY(light.lightness() > 200);
    // Choosing the current skin counts as success, although nothing changes.
    QVERIFY(skin->setCurSkinName(QStringLiteral("midnight_dark")));
    QCOMPARE(changed.count(), 1); // same skin: no change signal
    for (const QString& name : KAppSkin::availableSkins())
        QCOMPARE(KAppSkin::isDarkSkinName(name), name.endsWith(QLatin1String("_dark")));
}

void TestHostCore::skinReachesTheLiteLayer()
{
    KAppSkin* skin = KApplication::skin();
    QCOMPARE(KLiteStyle::skinName(), QStringLiteral("classic"));
    // The fallback for a colour the theme lacks. Getting it back means the lookup found nothing,
    // so the checks rule it out before they look at the lightness.
    const QColor unset(Qt::magenta);
    const QColor light = KDrawHelper::getColorFromTheme("KFrameWindow", "background", unset);
    QVERIFY(light != unset && light.lightness() > 200);

    KFrameWindow frame;
    QSignalSpy themed(&frame, &KFrameWindow::themeChanged);
    QSignalSpy liteChanged(KLiteStyle::instance(), &KLiteStyle::skinChanged);
    PaletteWatcher watcher;
    QVERIFY(skin->setCurSkinName(QStringLiteral("midnight_dark")));
    QCOMPARE(KLiteStyle::skinName(), QStringLiteral("midnight_dark"));
    QVERIFY(KLiteStyle::isDarkSkin());
    const QColor dark = KDrawHelper::getColorFromTheme("KFrameWindow", "background", unset);
    QVERIFY(dark != unset && dark.lightness() < 80);
    QCOMPARE(liteChanged.count(), 1);
    QCOMPARE(liteChanged.at(0).at(0).toString(), QStringLiteral("midnight_dark"));
    QVERIFY(themed.count() >= 1);
    // Widgets re-themed by the palette change already read the new skin.
    QCoreApplication::sendPostedEvents();
    // Needed because the loop below would also pass on an empty list, if no palette change had
    // reached the widget.
    QVERIFY(!watcher.skinsAtPaletteChange.isEmpty());
    for (const QString& seen : qAsConst(watcher.skinsAtPaletteChange))
        QCOMPARE(seen, QStringLiteral("midnight_dark"));

    // Another dark skin, then back: every switch reaches the lookups.
    QVERIFY(skin->setCurSkinName(QStringLiteral("graphite_dark")));
    QCOMPARE(KLiteStyle::skinName(), QStringLiteral("graphite_dark"));
    QVERIFY(skin->setCurSkinName(QStringLiteral("classic")));
    QCOMPARE(KLiteStyle::skinName(), QStringLiteral("classic"));
    // The light colour must return exactly, so the lookup cannot be answering from values kept
    // from a dark skin.
    QCOMPARE(KDrawHelper::getColorFromTheme("KFrameWindow", "background", unset), light);
    // One signal for each real switch: midnight_dark, graphite_dark and classic.
    QCOMPARE(liteChanged.count(), 3);
}

void TestHostCore::glyphsFollowTheSkin()
{
    // The close, float and arrow glyphs are drawn in the skin's text colour: dark on the
    // light skin, light on a dark one, and an icon made earlier follows the switch.
    const QIcon close = QApplication::style()->standardIcon(QStyle::SP_TitleBarCloseButton);
    // Returns the darkest and the lightest ink of an icon, on a scale of 0 to 255. Pixels with an
    // alpha below 200 are skipped, as soft edges would blur the result. An icon with no ink gives
    // (255, 0), which fails both the "below 90" and the "above 170" check.
    auto inkLightness = [](const QIcon& icon) {
        const QImage image = icon.pixmap(QSize(16, 16)).toImage();
        int darkest = 255, lightest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() < 200)
                    continue;
                darkest = qMin(darkest, c.lightness());
                lightest = qMax(lightest, c.lightness());
            }
        return std::make_pair(darkest, lightest);
    };
    KAppSkin* skin = KApplication::skin();
    QVERIFY(skin->setCurSkinName(QStringLiteral("classic")));
    QVERIFY(inkLightness(close).first < 90);
    QVERIFY(skin->setCurSkinName(QStringLiteral("midnight_dark")));
    QVERIFY(inkLightness(close).second > 170);
    for (auto sp : {QStyle::SP_DockWidgetCloseButton, QStyle::SP_TitleBarNormalButton,
                    QStyle::SP_ArrowRight, QStyle::SP_DialogCloseButton})
        QVERIFY(inkLightness(QApplication::style()->standardIcon(sp)).second > 170);
    QVERIFY(skin->setCurSkinName(QStringLiteral("classic")));
    QVERIFY(inkLightness(close).first < 90);
}

void TestHostCore::icons()
{
    QVERIFY(!KApplication::loadIcon(QStringLiteral("HostTest/dot")).isNull());
    // An icon can be non-null and still have nothing to draw, so a pixmap is asked for as well.
    QVERIFY(!KApplication::loadIcon(QStringLiteral("HostTest/dot")).pixmap(16, 16).isNull());
    QVERIFY(KApplication::loadIcon(QStringLiteral("HostTest/none")).isNull());
}

void TestHostCore::translations_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("folderSuffix");
    QTest::addColumn<QString>("expected");
    // The number installTranslation() must return for the one file it is asked to install.
    QTest::addColumn<int>("installed");
    QTest::newRow("language folder") << "zh_CN"
                                     << "/" << QString::fromUtf8("你好") << 1;
    QTest::newRow("no separator at end") << "zh_CN"
                                         << "" << QString::fromUtf8("你好") << 1;
    QTest::newRow("falls back to the folder") << "fr_FR"
                                              << "/"
                                              << "Hello (default)" << 1;
}

void TestHostCore::translations()
{
    QFETCH(QString, language);
    QFETCH(QString, folderSuffix);
    QFETCH(QString, expected);
    QFETCH(int, installed);
    krt::KAppTranslators* tr = KCoreApplication::translator();
    QVERIFY(tr);
    // The translator is shared by the whole application, so the language is put back at the end
    // for the tests that follow.
    const QString old = tr->language();
    tr->setLanguage(language);
    const QString folder = QStringLiteral(HOSTTEST_MUI) + folderSuffix;
    QCOMPARE(tr->installTranslation(folder, {QStringLiteral("hosttest.qm")}), installed);
    QCOMPARE(QCoreApplication::translate("HostTest", "Hello"), expected);
    // Installing again replaces, it does not stack.
    tr->installTranslation(folder, {QStringLiteral("hosttest.qm")});
    // The file was installed twice and is removed once. If the installs had stacked, the next line
    // would still find a translation instead of the source text.
    QVERIFY(tr->uninstallTranslation(folder));
    QCOMPARE(QCoreApplication::translate("HostTest", "Hello"), QStringLiteral("Hello"));
    QVERIFY(!tr->uninstallTranslation(folder));
    // A file that exists nowhere installs nothing and harms nothing.
    QCOMPARE(tr->installTranslation(folder, {QStringLiteral("missing.qm")}), 0);
    tr->setLanguage(old);
}

void TestHostCore::hostCatalogue()
{
    // Every message of the host's catalogue has its translation.
    QFile ts(QStringLiteral(TMPLHOST_SOURCE_DIR "/host/translations/sheetapp_zh_CN.ts"));
    QVERIFY(ts.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&ts);
    int messages = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("translation")) {
            ++messages;
            // Qt Linguist marks entries that are unfinished or no longer used with a "type"
            // attribute, so an entry carrying one does not count as translated.
            QVERIFY(xml.attributes().value(QLatin1String("type")).isEmpty());
            QVERIFY(!xml.readElementText().trimmed().isEmpty());
        }
    }
    QVERIFY(!xml.hasError());
    // Without a single message the loop would have checked nothing, so an empty catalogue must not
    // pass.
    QVERIFY(messages > 0);

    krt::KAppTranslators* tr = KCoreApplication::translator();
    const QString old = tr->language();
    const QString mui = QStringLiteral(TMPLHOST_BINARY_DIR "/bin/mui");
    tr->setLanguage(QStringLiteral("zh_CN"));
    QCOMPARE(tr->installTranslation(mui, {QStringLiteral("sheetapp.qm")}), 1);
    QCOMPARE(KxMainWindow::skinCaption(QStringLiteral("midnight_dark")),
             QString::fromUtf8("午夜深色"));
    // This skin has no entry in the catalogue, so its caption is formed from the name: "new_dark"
    // becomes "New dark", even with Chinese set.
    QCOMPARE(KxMainWindow::skinCaption(QStringLiteral("new_dark")), QStringLiteral("New dark"));
    {
        // The lite confirm box and the frame title bar, as plug-in dialogs show them.
        KLiteConfirmDlg box;
        for (auto b : {KLiteConfirmDlg::Yes, KLiteConfirmDlg::No, KLiteConfirmDlg::Ok,
                       KLiteConfirmDlg::Cancel, KLiteConfirmDlg::Close})
            box.addButton(b);
        QStringList texts;
        for (QPushButton* b : box.buttons())
            texts << b->text();
        QCOMPARE(texts, QString::fromUtf8("是 否 确定 取消 关闭").split(' '));
        // The minimizable type is needed for the minimise button, whose tool tip is looked for
        // below.
        KFrameWindow frame(nullptr, KFrameWindow::WindowType_Minimizable);
        frame.initUi(); // the title bar is made on first show otherwise
        QStringList tips;
        for (QWidget* w : frame.findChildren<QWidget*>())
            if (!w->toolTip().isEmpty())
                tips << w->toolTip();
        QVERIFY2(tips.contains(QString::fromUtf8("最小化")), qPrintable(tips.join(',')));
        QVERIFY2(tips.contains(QString::fromUtf8("关闭")), qPrintable(tips.join(',')));
    }
    // Another language falls back to the English catalogue beside it.
    tr->setLanguage(QStringLiteral("fr_FR"));
    // One file is still installed, although there is none for French; the caption below shows that
    // it is the English one.
    QCOMPARE(tr->installTranslation(mui, {QStringLiteral("sheetapp.qm")}), 1);
    QCOMPARE(KxMainWindow::skinCaption(QStringLiteral("midnight_dark")),
             QStringLiteral("Midnight dark"));
    QVERIFY(tr->uninstallTranslation(mui));
    tr->setLanguage(old);
}

int main(int argc, char** argv)
{
    // The host's own application class is needed here, as the tests reach it through app(), so a
    // stock Qt Test main would not do. It is made before the test object and destroyed after it,
    // and the result of qExec() becomes the exit code, zero when no test failed.
    KxApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("sheetapp"));
    TestHostCore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_hostcore.moc"
