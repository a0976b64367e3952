// The ribbon and the regions of a main window for keyboard and screen-reader users: every
// tab and button has a role and a name and is reachable from the window's root, the panel
// follows the current tab however it changes, keys reach and operate everything (F6,
// F10, Alt, Escape, Enter, Space, arrows), and the keyboard focus can be seen.

#include <QAccessible>
#include <QDockWidget>
#include <QLineEdit>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "kapplication.h"
#include "kappskin.h"
#include "kcontrast.h"
#include "kcoredocumentimpl.h"
#include "klistcommand.h"
#include "kmainwindow.h"
#include "kmdiarea.h"
#include "krbtabcommand.h"
#include "krbtabwidget.h"
#include "kregionkeys.h"
#include "xlsxfixture.h"

namespace
{

// Drives a main window with synthetic keys, mouse clicks and accessibility calls, then checks
// where the focus, the current tab and the panel's buttons end up. init() gives each test row a
// new window with an open workbook, an added tab "Plug Tab" holding the buttons Share and Plain,
// and the focus in the sheet; cleanup() takes that down again. Key walks go through type(), which
// looks up the focus widget before each key, so a walk follows the focus from place to place.
// focus() turns the result into a short string that the data tables can name. The counting
// commands tell one trigger from two.
class CountingCommand : public KTriggerCommand
{
public:
    using KTriggerCommand::KTriggerCommand;
    void onTriggered() override
    {
        ++triggers;
        // "Share" becomes "Share+" after one click, so a test can tell the button drawn after the
        // click from the one before it.
        if (renames)
            setText(text() + QLatin1Char('+'));
    }
    int triggers = 0;
    bool renames = false; // each click changes the text, so the panel is drawn anew
};

class CountingTab : public KRbTabCommand
{
public:
    using KRbTabCommand::KRbTabCommand;
    // Counts instead of calling the base class, so a test can see whether choosing the tab
    // triggered it once or twice.
    void onTriggered() override { ++triggers; }
    int triggers = 0;
};

KxApplication* app()
{
    return KxApplication::instance();
}

// Searches depth first, the root itself before its children, and returns the first interface whose
// role and exact name both match. A null root gives null, which also covers a child that has no
// interface.
QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                     const QString& name)
{
    if (!root)
        return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name)
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = findAccessible(root->child(i), role, name))
            return found;
    return nullptr;
}

// Sends keys to whichever widget has the focus, as the keyboard does: "F6 Shift+F6
// Return", and "Alt" for Alt pressed and released alone.
void type(const QString& keys)
{
    for (const QString& token : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Read again for each token, since the key before may have moved the focus to another
        // widget.
        QWidget* target = QApplication::focusWidget();
        // A failing check returns from type() only: the failure is recorded, but the calling test
        // goes on with its next line.
        QVERIFY2(target, qPrintable(QStringLiteral("no focus before ") + token));
        if (token == QLatin1String("Alt")) {
            // Alt is the key itself here and not a modifier of another key, so it is sent as a
            // press and a release with nothing in between.
            QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(target, Qt::Key_Alt, Qt::NoModifier);
            continue;
        }
        // The key and its modifiers come packed in one number: "Shift+F6" is Key_F6 with the Shift
        // bit set. The masks below take the two apart again.
        const int combined = QKeySequence::fromString(token)[0];
        // Zero means the token gave no key; the check stops before anything is sent.
        QVERIFY2(combined, qPrintable(token));
        QTest::keyClick(target, Qt::Key(combined & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
    }
}

} // namespace

class TestRibbonAccess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set by init() and null again after cleanup(). The helpers below go through it without a
    // check, so they can be called only while a test row runs.
    KxMainWindow* m_window = nullptr;
    CountingTab* m_plugTab = nullptr;
    CountingCommand* m_share = nullptr;
    CountingCommand* m_plain = nullptr;

    KRbTabWidget* ribbon() const { return m_window->headerBar(); }
    QTabBar* tabBar() const { return ribbon()->tabBar(); }
    // Looked up through the active document on every call, so it follows a change of workbook.
    // Null when that document has no sub-window in this window.
    QWidget* sheet() const
    {
        KxSubWindow* sub = m_window->subWindowOf(m_window->activeDocument());
        return sub ? sub->grid() : nullptr;
    }
    // Keeps the order of panelButtons(), so a comparison with a list checks the order of the
    // buttons too.
    QStringList panelTexts() const
    {
        QStringList out;
        for (QToolButton* b : ribbon()->panelButtons())
            out << b->text();
        return out;
    }
    // Goes by the tab's text and gives the first match, or -1 when the tab bar does not show the
    // tab.
    int plugTabIndex() const
    {
        for (int i = 0; i < tabBar()->count(); ++i)
            if (tabBar()->tabText(i) == m_plugTab->text())
                return i;
        return -1;
    }
    // Where the keyboard focus is: "sheet", "tabbar", "button:<text>" or what else.
    QString focus() const
    {
        QWidget* f = QApplication::focusWidget();
        if (!f)
            return QStringLiteral("none");
        if (f == sheet())
            return QStringLiteral("sheet");
        if (f == tabBar())
            return QStringLiteral("tabbar");
        // A tool button counts as a panel button only while the ribbon lists it. Another tool
        // button falls through to the class and object name below.
        if (auto* b = qobject_cast<QToolButton*>(f); b && ribbon()->panelButtons().contains(b))
            return QStringLiteral("button:") + b->text();
        // Gives for example "QLineEdit:paneField", which tells a test's own widgets apart by their
        // object names.
        return QString::fromLatin1(f->metaObject()->className()) + QLatin1Char(':') +
               f->objectName();
    }
    // Draws at once after the change, so that callers can read panelButtons() without waiting.
    void showPlugTab()
    {
        ribbon()->setCurrentTab(m_plugTab);
        ribbon()->renderNow();
    }

private slots:
    // Runs before every test function and, for a test with a data table, before each of its rows.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_window = app()->createMainWindow();
        // The ribbon may not be there yet when createMainWindow() returns, and everything below
        // needs it, so this waits with the event loop running.
        QVERIFY(QTest::qWaitFor([this] { return m_window->headerBar() != nullptr; }));
        const QString path = m_dir.filePath(QStringLiteral("book.xlsx"));
        // The folder outlives the row, so the first row writes the workbook and later ones open
        // the same file.
        if (!QFile::exists(path))
            XlsxFixture::writeWithTemplateId(path, QString());
        QString error;
        QVERIFY2(app()->openWorkbook(path, m_window, &error), qPrintable(error));
        // A plug-in's tab: a button with a tip, one without.
        auto* tabs = ribbon()->tabList();
        // The nesting is tab, group, button: the group goes into the tab, and the two buttons into
        // the group.
        m_plugTab = new CountingTab(m_window, tabs);
        m_plugTab->setText(QStringLiteral("Plug Tab"));
        auto* group = new KListCommand(m_window, m_plugTab);
        m_plugTab->addSubCommand(group);
        m_share = new CountingCommand(m_window, group);
        m_share->setText(QStringLiteral("Share"));
        m_share->setProperty("tipTitle", QStringLiteral("Share Template"));
        // Holds angle brackets and an ampersand on purpose: namesRolesAndReach() expects them
        // unchanged in the description.
        m_share->setProperty("tipContent", QStringLiteral("A link to <send> & share."));
        group->addSubCommand(m_share);
        m_plain = new CountingCommand(m_window, group);
        m_plain->setText(QStringLiteral("Plain"));
        // The same as the button's text, unlike Share's tip title. The expected description is
        // then the content alone, without "Plain: " before it.
        m_plain->setProperty("tipTitle", QStringLiteral("Plain"));
        m_plain->setProperty("tipContent", QStringLiteral("Does plain things."));
        group->addSubCommand(m_plain);
        // The tab joins the ribbon only once it is filled; the ribbon is then drawn with it.
        tabs->addSubCommand(m_plugTab);
        ribbon()->renderNow();
        m_window->activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, and
        // type() would then have nowhere to send its keys.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_VERIFY(ribbon()->isVisible());
        QVERIFY(sheet());
        // The key walks below count from here, so a row must not start before the sheet really has
        // the focus.
        sheet()->setFocus();
        QTRY_COMPARE(focus(), QStringLiteral("sheet"));
    }

    void cleanup()
    {
        // Workbooks are closed while their windows still exist; the windows are deleted after
        // that.
        for (KCoreDocument* d : app()->workbooks())
            app()->closeWorkbook(d);
        for (KMainWindow* w : KApplication::getMainWindows())
            delete w;
        m_window = nullptr;
        // The skin belongs to the application and not to the window, so the one focusIsVisible()
        // chose would otherwise carry over into the next row.
        KApplication::skin()->setCurSkinName(QStringLiteral("classic"));
    }

    // Roles and names as a screen reader gets them, each reachable from the window's root.
    void namesRolesAndReach()
    {
        showPlugTab();
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(m_window);
        QVERIFY(root);
        // Searching from the window's root checks the links between parents and children as well
        // as the tabs themselves.
        for (const QString& tab :
             {QStringLiteral("Home"), QStringLiteral("View"), QStringLiteral("Plug Tab")})
            QVERIFY2(findAccessible(root, QAccessible::PageTab, tab), qPrintable(tab));
        const struct {
            QString name, description;
        } buttons[] = {{"Share", "Share Template: A link to <send> & share."},
                       {"Plain", "Does plain things."}};
        const auto shown = ribbon()->panelButtons();
        QCOMPARE(shown.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // Asks the button directly first, for its role, name and description. The search from
            // the root below then has to arrive at the same button.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(shown.at(i));
            QCOMPARE(iface->role(), QAccessible::PushButton);
            QCOMPARE(iface->text(QAccessible::Name), buttons[i].name);
            // Plain text: the tool tip's markup is not read out.
            QCOMPARE(iface->text(QAccessible::Description), buttons[i].description);
            QAccessibleInterface* reached =
                findAccessible(root, QAccessible::PushButton, buttons[i].name);
            QVERIFY(reached);
            // Comparing the widget behind the interface rules out another button that happens to
            // have the same name.
            QCOMPARE(reached->object(), shown.at(i));
            QVERIFY(iface->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
        }
        // The tool tip is rich text with the title in bold, while the description checked above
        // carries the same title without markup.
        QVERIFY(shown.at(0)->toolTip().contains(QLatin1String("<b>Share Template</b>")));
        // The panel is named after its tab, the ribbon as a whole too.
        QAccessibleInterface* ribbonIface = QAccessible::queryAccessibleInterface(ribbon());
        QCOMPARE(ribbonIface->text(QAccessible::Name), QStringLiteral("Ribbon"));
        // Any child of the ribbon may carry the tab's name; its position among the children is not
        // prescribed.
        bool panelNamed = false;
        for (int i = 0; i < ribbonIface->childCount(); ++i)
            panelNamed |= ribbonIface->child(i)->text(QAccessible::Name) == m_plugTab->text();
        QVERIFY(panelNamed);
    }

    // However the current tab changes, the panel shows that tab's buttons.
    void panelFollowsTheCurrentTab_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("arrow keys") << "keys";
        QTest::newRow("accessibility press") << "press";
        QTest::newRow("mouse") << "mouse";
        QTest::newRow("tab bar's own selection") << "index";
    }
    void panelFollowsTheCurrentTab()
    {
        QFETCH(QString, how);
        // Pins the starting point, so that the change checked at the end is known to be a change.
        QCOMPARE(ribbon()->currentTab()->text(), QStringLiteral("Home"));
        QVERIFY(panelTexts().contains(QStringLiteral("Open")));
        const int index = plugTabIndex();
        // Rules out both -1 for a missing tab and 0, where the tab would be current already and
        // nothing would change.
        QVERIFY(index > 0);
        if (how == QLatin1String("keys")) {
            type(QStringLiteral("F10"));
            // F10 lands on the tab bar with the first tab current, so as many steps to the right
            // as the index lead to the tab.
            for (int i = 0; i < index; ++i)
                type(QStringLiteral("Right"));
        } else if (how == QLatin1String("press")) {
            QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabBar());
            QAccessibleInterface* tab = bar->child(index);
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QCOMPARE(tab->text(QAccessible::Name), m_plugTab->text());
            tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else if (how == QLatin1String("mouse")) {
            QTest::mouseClick(tabBar(), Qt::LeftButton, {}, tabBar()->tabRect(index).center());
        } else {
            // Goes past the ribbon's setCurrentTab(), so the ribbon has to notice the tab bar's
            // change by itself.
            tabBar()->setCurrentIndex(index);
        }
        QCOMPARE(ribbon()->currentTab(), m_plugTab);
        // The current tab is compared at once, but the panel may be drawn a little later, so this
        // waits for it.
        QTRY_COMPARE(panelTexts(), QStringList({"Share", "Plain"}));
        // Chosen once, as a click chooses it: triggered once.
        QCOMPARE(m_plugTab->triggers, 1);
    }

    // Key walks from the sheet: where the focus ends up.
    void keysReachTheRibbon_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("focus");
        QTest::newRow("F6 to the ribbon") << "F6"
                                          << "tabbar";
        QTest::newRow("F6 round, no task pane") << "F6 F6"
                                                << "sheet";
        // Without a task pane the round has two stops, the sheet and the ribbon, so one step back
        // ends where one step forward does.
        QTest::newRow("Shift+F6 back round") << "Shift+F6"
                                             << "tabbar";
        QTest::newRow("F10") << "F10"
                             << "tabbar";
        QTest::newRow("F10 again, back") << "F10 F10"
                                         << "sheet";
        QTest::newRow("Alt alone") << "Alt"
                                   << "tabbar";
        QTest::newRow("Alt again, back") << "Alt Alt"
                                         << "sheet";
        QTest::newRow("Escape from the tab bar") << "F10 Escape"
                                                 << "sheet";
        QTest::newRow("Enter on the tab, into its panel") << "F10 Return"
                                                          << "button:Open";
        QTest::newRow("Space too") << "F10 Space"
                                   << "button:Open";
        QTest::newRow("Down too") << "F10 Down"
                                  << "button:Open";
        QTest::newRow("Right to the next button") << "F10 Down Right"
                                                  << "button:Close";
        // The walk starts on the first button, Open, so a step to the left wraps round to the last
        // one.
        QTest::newRow("Left round to the last") << "F10 Down Left"
                                                << "button:Move to Another Window";
        QTest::newRow("Up to the tab bar") << "F10 Down Up"
                                           << "tabbar";
        QTest::newRow("Escape from a button") << "F10 Down Escape"
                                              << "sheet";
        // A button belongs to the same region as the tab bar: F6 leaves the ribbon altogether
        // instead of going back to the tabs.
        QTest::newRow("F6 from a button on to the sheet") << "F10 Down F6"
                                                          << "sheet";
        // Right makes the second tab current, and Down then enters that tab's panel at its first
        // button.
        QTest::newRow("another tab's panel") << "F10 Right Down"
                                             << "button:Classic";
    }
    void keysReachTheRibbon()
    {
        QFETCH(QString, keys);
        QFETCH(QString, focus);
        type(keys);
        // The fetched column hides the method of the same name, so the method is called through
        // this.
        QCOMPARE(this->focus(), focus);
    }

    // F6 goes through the task pane while it is shown, and lands on its content, not on
    // its tab.
    void f6ThroughTheTaskPane()
    {
        QDockWidget* dock = m_window->taskPaneDock();
        auto* content = new QWidget;
        auto* field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("paneField"));
        (new QVBoxLayout(content))->addWidget(field);
        // Kept so that the pane can get its own widget back at the end of the test.
        QWidget* old = dock->widget();
        dock->setWidget(content);
        dock->show();
        // A field that is not visible cannot take the focus, so the walk waits until it is shown.
        QTRY_VERIFY(field->isVisible());
        // With the pane shown the round has three stops: sheet, ribbon, pane. Two steps reach the
        // pane, and the third below is back in the sheet.
        type(QStringLiteral("F6 F6"));
        QCOMPARE(focus(), QStringLiteral("QLineEdit:paneField"));
        QCOMPARE(m_window->regionKeys()->currentRegion(), KRegionKeys::TaskPane);
        type(QStringLiteral("F6"));
        QCOMPARE(focus(), QStringLiteral("sheet"));
        type(QStringLiteral("Shift+F6"));
        QCOMPARE(focus(), QStringLiteral("QLineEdit:paneField"));
        // The old widget goes back first, so the dock no longer holds the content when it is
        // deleted.
        dock->setWidget(old);
        delete content;
    }

    // Enter clicks a ribbon button as Space does; the focus stays on the button when the
    // click makes the panel be drawn anew.
    void enterAndSpaceClick_data()
    {
        QTest::addColumn<QString>("key");
        // Qt tells the two keys apart: "Return" is the one on the main keyboard, "Enter" the one
        // on the keypad.
        QTest::newRow("Enter") << "Return";
        QTest::newRow("keypad Enter") << "Enter";
        QTest::newRow("Space") << "Space";
    }
    void enterAndSpaceClick()
    {
        QFETCH(QString, key);
        // Set before the click, so that the click itself makes the panel be drawn again under the
        // focused button.
        m_share->renames = true;
        showPlugTab();
        type(QStringLiteral("F10 Down"));
        QCOMPARE(focus(), QStringLiteral("button:Share"));
        type(key);
        QCOMPARE(m_share->triggers, 1);
        QCOMPARE(m_plain->triggers, 0);
        // Waits for the redraw. The new text shows that the focus is on a button of the redrawn
        // panel.
        QTRY_COMPARE(focus(), QStringLiteral("button:Share+"));
        // Arrow and click must still work after the redraw: one step to the right reaches Plain,
        // and the same key clicks it.
        type(QStringLiteral("Right ") + key);
        QCOMPARE(m_plain->triggers, 1);
    }

    // The focused tab and the focused button stand out from the ribbon by 3:1 at least,
    // measured from their pixels; the ribbon's text and the selected tab's by 4.5:1.
    void focusIsVisible_data()
    {
        QTest::addColumn<QString>("skin");
        // Takes the rows from the list of skins, so a skin added later is measured without a
        // change here.
        for (const QString& skin : KAppSkin::availableSkins())
            QTest::newRow(qPrintable(skin)) << skin;
    }
    void focusIsVisible()
    {
        QFETCH(QString, skin);
        QVERIFY(KApplication::skin()->setCurSkinName(skin));
        const KAppSkin::RibbonColors colors = KApplication::skin()->ribbonColors();
        QVERIFY(contrast::ratio(colors.text, colors.background) >= 4.5);
        QVERIFY(contrast::ratio(colors.accent, colors.background) >= 4.5);
        ribbon()->renderNow();
        sheet()->setFocus();
        // Taken with the focus in the sheet. F10 then moves only the focus and leaves the current
        // tab as it is, so what differs is the focus mark.
        const QImage tabsBefore = tabBar()->grab().toImage();
        type(QStringLiteral("F10"));
        const QImage tabsAfter = tabBar()->grab().toImage();
        const double tabChange =
            contrast::strongestChange(tabsBefore, tabsAfter, colors.background);
        QVERIFY2(tabChange >= 3.0, qPrintable(QString::number(tabChange)));

        auto* panel = ribbon()->findChild<QWidget*>(QStringLiteral("KRbPanel"));
        QVERIFY(panel);
        // The focus is on the tab bar at this point, so the picture shows the panel with no button
        // focused.
        const QImage panelBefore = panel->grab().toImage();
        type(QStringLiteral("Down"));
        // Makes sure a button took the focus; two equal pictures would otherwise say nothing about
        // how it is marked.
        QVERIFY(focus().startsWith(QLatin1String("button:")));
        const QImage panelAfter = panel->grab().toImage();
        const double buttonChange =
            contrast::strongestChange(panelBefore, panelAfter, colors.background);
        QVERIFY2(buttonChange >= 3.0, qPrintable(QString::number(buttonChange)));
    }
};

int main(int argc, char** argv)
{
    // A main of its own, because the tests need a KxApplication where QTEST_MAIN would create a
    // plain one. It has to exist before the first widget.
    KxApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("sheetapp"));
    TestRibbonAccess t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ribbonaccess.moc"
