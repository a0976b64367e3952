// The authorization dialogs as the user meets them: the confirm dialog's texts, sizes,
// picture and answers; the privileges manager's rows from the manager's record, switching
// on and off (with the question first) against the service simulator, and a refresh or a
// logout while that question is up.

#include "../auth/authtestsupport.h"
#include "kaccessiblecheck.h"
#include "kapplication.h"
#include "kdcinfoc.h"
#include "kdrawhelper.h"
#include "kframeaction.h"
#include "kframetitlebar.h"
#include "kliteboxshadow.h"
#include "kliteconfirmdlg.h"
#include "klitestyle.h"
#include "kthemeloader.h"
#include "opensdk/auth/kauthaccount.h"
#include "opensdk/auth/kauthbuttonstyle.h"
#include "opensdk/auth/kauthconfirmclientwidget.h"
#include "opensdk/auth/kauthconfirmdlg.h"
#include "opensdk/auth/kauthlistviewitem.h"
#include "opensdk/auth/kauthmanagerclientwidget.h"
#include "opensdk/auth/kauthmanagerdlg.h"
#include "opensdk/auth/kauthtables.h"
#include "opensdk/auth/kstaticuseravatar.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "opensdk/network/revavavanetworkmanager.h"
#include "resources/tmplhostresources.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace authtest;

namespace
{

// Serves as the window title of the confirm dialog and as the app name given to the manager, whose
// header shows it in quotes.
const QString kAppName = QStringLiteral("Dadu Verudevoz");

// Classes of the button-style cases: every state coloured, none, or no class at all.
const char kButtonTheme[] = R"kuip(<?xml version="1.0" encoding="UTF-8"?>
<kuip version="1">
  <skin name="default">
    <class name="Btn-Full">
      <font prop="text" family="Microsoft YaHei" pixelSize="15"/>
      <color prop="text" value="#111111"/>
      <color prop="text-hover" value="#222222"/>
      <color prop="text-down" value="#333333"/>
      <color prop="text-disable" value="#444444"/>
      <color prop="background" value="#AA0000"/>
      <color prop="background-hover" value="#BB0000"/>
      <color prop="background-down" value="#CC0000"/>
      <color prop="background-disable" value="#DD0000"/>
      <color prop="border" value="rgba(1, 2, 3, 4)"/>
      <color prop="focus" value="#555555"/>
      <hint prop="borderWidth" value="2"/>
      <hint prop="borderRadius" value="5"/>
    </class>
    <class name="Btn-NoStates">
      <font prop="text" family="Microsoft YaHei" pixelSize="13"/>
      <color prop="background" value="#123456"/>
      <color prop="text" value="#654321"/>
    </class>
  </skin>
</kuip>
)kuip";

// The confirm box of the privileges manager, once it is up.
void whenBoxShows(std::function<void(KLiteConfirmDlg*)> action)
{
    // The question runs its own event loop, so the test cannot act on it after the call that opens
    // it; a timer polls every 10 ms and runs the action from inside that loop. The action is
    // copied into the timer, but the tests' lambdas refer to local variables, so a caller has to
    // wait for its own flag before it leaves its scope.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<KLiteConfirmDlg*>(w);
            if (box && box->isVisible()) {
                // Stopped before the action runs: the action may spin the event loop itself, and
                // another tick would then run it a second time on the same box. The timer is
                // deleted later because this code is still running in its slot.
                timer->stop();
                timer->deleteLater();
                // The action may end the box, or the window that asked and the box with it.
                const QPointer<KLiteConfirmDlg> guard(box);
                action(box);
                // An action whose check failed returned early: the question must not stay
                // open, or its event loop holds the test until its time-out.
                if (guard && guard->isVisible())
                    guard->close();
                return;
            }
        }
    });
    timer->start();
}

// Tells whether a question is still on show, so that a test can wait for it to be closed and not
// merely answered.
bool boxUp()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<KLiteConfirmDlg*>(w) && w->isVisible())
            return true;
    return false;
}

// The manager's call that opens the dialog gives the tests no pointer, so the dialog is looked up
// among the top-level windows. The first visible one is taken, which is why cleanup() must leave
// none behind for the next test.
KAuthManagerDlg* openManagerDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dlg = qobject_cast<KAuthManagerDlg*>(w);
        if (dlg && dlg->isVisible())
            return dlg;
    }
    return nullptr;
}

// "label=state" of each row, state as the switch shows it (0 off, 2 on).
QStringList rowStates(KAuthManagerDlg* dlg)
{
    // A row's recorded state and its check box must agree, or -1 is written. A row with state 2
    // whose box is unchecked becomes "userinfo=-1", which matches no expected list, so one
    // comparison covers both values.
    QStringList out;
    for (KAuthListViewItem* row : dlg->managerClient()->rows()) {
        const int shown = row->checkBox() ? int(row->checkBox()->checkState()) : -1;
        out << QStringLiteral("%1=%2").arg(row->label()).arg(row->state() == shown ? shown : -1);
    }
    return out;
}

// The pointer is good only until the rows are rebuilt, which happens when the manager's record
// changes; tests look the row up again after such a change or hold it in a QPointer.
KAuthListViewItem* rowOf(KAuthManagerDlg* dlg, const QString& scope)
{
    for (KAuthListViewItem* row : dlg->managerClient()->rows())
        if (row->scope() == scope)
            return row;
    return nullptr;
}

} // namespace

// The tests open the real dialogs and act on them as a user would, then compare what the widgets
// show with the manager's record, the requests logged by the simulator and the usage events
// posted. The simulator, its session and the plug-in theme last for the whole run, while init()
// and cleanup() reset the skin, dpi, sign-in, grants, logs and windows around each test and each
// data row. A test that needs grants on the server sets them before it signs in and makes its
// manager, since openWith() first lets that manager's requests finish. Dialogs that block in
// exec() or ask a question are answered by a callback registered beforehand.
class TestAuthDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServiceSim> sim;
    // One simulator session serves the whole run: init() signs the client out before each test,
    // and signInDemo() signs in again with this same id.
    std::string sessionId;
    QTemporaryDir dir;
    QSharedPointer<KThemeLoader> pluginTheme;
    // Set by buttonStyleFromTheme alone and taken out again in cleanup(), whereas pluginTheme
    // stays registered for all tests.
    QSharedPointer<KThemeLoader> buttonTheme;

    // Waits in short steps that keep the event loop running, so that replies can be handled, and
    // gives up after 10 seconds. The count is read once more for the result, so a time-out gives
    // false. A request must already be pending when this is called; one started later is not
    // waited for.
    static bool idle(REvavAvaAuthManager& m)
    {
        QElapsedTimer t;
        t.start();
        while (m.networkManager()->pendingCount() > 0 && t.elapsed() < 10000)
            QTest::qWait(5);
        return m.networkManager()->pendingCount() == 0;
    }
    // The simulator's log of the grant address, narrowed to one HTTP method. In these tests a PUT
    // goes with switching a scope on and a DELETE with switching it off, so the size of the result
    // tells how often each was sent.
    std::vector<ServiceSim::LoggedRequest> empower(const std::string& method) const
    {
        std::vector<ServiceSim::LoggedRequest> out;
        for (const auto& r : sim->requests("/app/empower"))
            if (r.method == method)
                out.push_back(r);
        return out;
    }
    // "name:key=value,..." of the usage events posted, in order, without the app id.
    static QStringList tabAppEvents()
    {
        // The prefix "vas_tabapp_" is 11 characters long, so mid(11) leaves the short name: a
        // "vas_tabapp_click" event with buttonname authopen and data1 cloudDrive becomes
        // "click:buttonname=authopen,data1=cloudDrive".
        QStringList out;
        for (const KDcEvent& e : KDcInfoC::instance()->recentEvents()) {
            if (!e.name.startsWith(QLatin1String("vas_tabapp_")))
                continue;
            // A differing app id adds an entry of its own, so the comparison with the expected
            // list fails even though the id is left out of the texts.
            if (e.fields.value(QStringLiteral("appid")) != QLatin1String(kAppId))
                out << QStringLiteral("wrong appid");
            QStringList fields;
            for (auto it = e.fields.cbegin(); it != e.fields.cend(); ++it)
                if (it.key() != QLatin1String("appid"))
                    fields << it.key() + '=' + it.value();
            // Sorted so that the text does not depend on the order in which the event keeps its
            // fields.
            fields.sort();
            out << e.name.mid(11) + ':' + fields.join(',');
        }
        return out;
    }
    // The display name given here is the one the layout and screen-reader tests look for in the
    // confirm dialog.
    void signInDemo()
    {
        signIn("10001", QString::fromStdString(sessionId), QStringLiteral("Lin Yue"));
    }
    // A manager for the signed-in demo user whose record holds `records` ("scope=state"),
    // with its privileges manager open.
    KAuthManagerDlg* openWith(REvavAvaAuthManager& manager, const QStringList& records)
    {
        // The manager's first requests have to be over before records are set by hand: a late
        // reply could change them, and the request would still turn up in the log that is cleared
        // below. With an empty `records` the rows come from what those requests brought, which is
        // how tests with server grants use this.
        if (!idle(manager))
            return nullptr;
        // "scope.userInfo=1" splits into the scope "scope.userInfo" and the state 1. The text "=1"
        // gives an empty scope name, which managerRows uses on purpose.
        for (const QString& r : records)
            manager.setLocalAuth("10001", r.section('=', 0, 0), r.section('=', 1).toInt());
        // Both logs are emptied after the preparation and before the dialog opens, so the event
        // for showing the manager is the first one a test sees.
        sim->clearRequests();
        KDcInfoC::instance()->clearRecentEvents();
        manager.showAuthManager(nullptr);
        KAuthManagerDlg* dlg = openManagerDialog();
        // A dialog that opened but never reached the screen is reported like one that did not
        // open, so callers check a single pointer.
        if (dlg && !QTest::qWaitForWindowExposed(dlg))
            return nullptr;
        return dlg;
    }

private slots:
    void initTestCase()
    {
        // Queued signal connections need the argument type to be registered with Qt's meta-type
        // system.
        qRegisterMetaType<opensdk::RequestTask>();
        tmplhost::initResources();
        KLiteStyle::setDpiScale(1);
        sim = startSim();
        QVERIFY(sim);
        sessionId = sim->signIn("10001", "demo10001");
        QVERIFY(!sessionId.empty());
        // The colours, margins and title bar classes the tests expect come from the plug-in's own
        // theme file, read from the source tree and kept as a sub-theme for the whole run.
        pluginTheme = QSharedPointer<KThemeLoader>::create();
        QVERIFY(pluginTheme->setupXml(TMPLHOST_SOURCE_DIR "/plugin/resources/theme/revavava.kuip",
                                      QStringList(), true));
        KDrawHelper::addSubTheme(pluginTheme);
        QVERIFY(dir.isValid());
    }
    void init()
    {
        // Some tests switch to the dark skin or to twice the dpi and do not switch back, so both
        // are set here. This runs before each data row as well as before each test.
        KLiteStyle::setSkinName(QStringLiteral("classic"));
        KLiteStyle::setDpiScale(1);
        signOut();
        sim->clearRequests();
        // No grants on the server is the starting point; tests that need some set them before they
        // sign in.
        sim->setGrants("10001", kAppId, {});
        KDcInfoC::setEnabled(true);
        KDcInfoC::instance()->clearRecentEvents();
    }
    void cleanup()
    {
        // Takes down dialogs that are still open, be it because the test ended with one on show or
        // because a failed check returned early.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<KFrameWindow*>(w))
                w->deleteLater();
        // The deferred deletes are sent explicitly so that the windows are gone before the next
        // test searches the top-level widgets and could find an old dialog.
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Without this the test classes would stay visible to later tests, and the next data row
        // would add a second copy of the same theme.
        if (buttonTheme) {
            KDrawHelper::removeSubTheme(buttonTheme);
            buttonTheme.reset();
        }
    }

    // The style sheet of a push button: theme values, a missing state falls back to
    // the normal colour, a missing class to the built-in defaults; sizes scale. A focused
    // button is ringed in the theme's focus colour, else in its text colour.
    void buttonStyleFromTheme_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("expected");
        // Each part of the sheet comes from one entry of Btn-Full: font 15, radius 5, border width
        // 2, and four pairs of background and text colour. The colours are expected in lower case
        // although the theme file has them in upper case.
        QTest::newRow("every state")
            << "Btn-Full" << 1.0
            << "QPushButton{font-size:15px;border-radius:5px;font-family:'Microsoft "
               "YaHei';background-color:#aa0000;color:#111111;}QPushButton:hover{background-"
               "color:#bb0000;color:#222222}QPushButton:pressed{background-color:#cc0000;color:#"
               "333333}QPushButton:disabled{background-color:#dd0000;color:#444444}QPushButton{"
               "border-color: rgba(1, 2, 3, 4);border-width: 2px;border-style: solid;}"
               "QPushButton:focus{border-color: #555555;border-width: 2px;}";
        // Only the lengths follow the scale: font 15 to 30, radius 5 to 10, border 2 to 4. The
        // colours stay as they are.
        QTest::newRow("every state, twice the dpi")
            << "Btn-Full" << 2.0
            << "QPushButton{font-size:30px;border-radius:10px;font-family:'Microsoft "
               "YaHei';background-color:#aa0000;color:#111111;}QPushButton:hover{background-"
               "color:#bb0000;color:#222222}QPushButton:pressed{background-color:#cc0000;color:#"
               "333333}QPushButton:disabled{background-color:#dd0000;color:#444444}QPushButton{"
               "border-color: rgba(1, 2, 3, 4);border-width: 4px;border-style: solid;}"
               "QPushButton:focus{border-color: #555555;border-width: 4px;}";
        // Btn-NoStates has just a font and two colours, so hover, pressed and disabled repeat
        // #123456 and #654321. Without hints the radius is 3 and the border 0, yet the focus ring
        // is still 2 pixels wide and takes the text colour, or the focus would not be seen.
        QTest::newRow("no hover, down or disabled colours")
            << "Btn-NoStates" << 1.0
            << "QPushButton{font-size:13px;border-radius:3px;font-family:'Microsoft "
               "YaHei';background-color:#123456;color:#654321;}QPushButton:hover{background-"
               "color:#123456;color:#654321}QPushButton:pressed{background-color:#123456;color:#"
               "654321}QPushButton:disabled{background-color:#123456;color:#654321}QPushButton{"
               "border-color: rgba(255, 255, 255, 255);border-width: 0px;border-style: solid;}"
               "QPushButton:focus{border-color: #654321;border-width: 2px;}";
        // Nothing comes from the theme here: white on #417ff9 is the built-in pair. The '@' holds
        // the place of a font size that depends on the machine and is filled in by the test.
        QTest::newRow("no class")
            << "Btn-Missing" << 1.0
            << "QPushButton{font-size:@px;border-radius:3px;font-family:'Microsoft "
               "YaHei';background-color:#417ff9;color:#ffffff;}QPushButton:hover{background-"
               "color:#417ff9;color:#ffffff}QPushButton:pressed{background-color:#417ff9;color:#"
               "ffffff}QPushButton:disabled{background-color:#417ff9;color:#ffffff}QPushButton{"
               "border-color: rgba(255, 255, 255, 255);border-width: 0px;border-style: solid;}"
               "QPushButton:focus{border-color: #ffffff;border-width: 2px;}";
    }
    void buttonStyleFromTheme()
    {
        QFETCH(QString, cls);
        QFETCH(qreal, scale);
        QFETCH(QString, expected);
        // The loader reads from a path, so the XML is written out first; the file is closed before
        // loading so that its whole text is on disk. Each data row writes the same file anew.
        const QString path = dir.filePath("buttons.kuip");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kButtonTheme);
        f.close();
        buttonTheme = QSharedPointer<KThemeLoader>::create();
        QVERIFY(buttonTheme->setupXml(path, QStringList(), true));
        KDrawHelper::addSubTheme(buttonTheme);
        // The scale stays in force after the test; init() sets it back to 1 before the next row.
        KLiteStyle::setDpiScale(scale);
        // The default font is sized in points: its pixel size, never "-1px".
        expected.replace('@', QString::number(QFontInfo(QFont()).pixelSize()));
        QCOMPARE(opensdk::buttonStyle(cls), expected);
    }

    // What the confirm dialog shows for each scope, where, and how large.
    void confirmDialogLayout_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        // The title column is the line drawn beside the picture, below the user's name. It is not
        // the window title, which is the app's name for each scope.
        QTest::newRow("user info") << "scope.userInfo"
                                   << "QEL basic user information"
                                   << "want to get your nickname,avatar,sex info";
        QTest::newRow("cloud drive") << "scope.cloudDrive"
                                     << "To store documents and user data"
                                     << "want to access your cloudDrive";
        QTest::newRow("local files") << "scope.localFile"
                                     << "File Access"
                                     << "To access your local files";
    }
    void confirmDialogLayout()
    {
        QFETCH(QString, scope);
        QFETCH(QString, title);
        QFETCH(QString, description);
        signInDemo();
        // As the authorization manager makes it.
        KAuthConfirmDlg dlg(nullptr, 1, true);
        // The description is handed in as text, while the title is never set here: the dialog
        // derives it from the scope.
        dlg.setDescription(opensdk::scopeDescription(scope));
        dlg.setScope(scope);
        dlg.setWindowTitle(kAppName);
        dlg.setWindowIcon(QIcon());
        dlg.setHasBorder(true);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));

        QCOMPARE(dlg.clientRect().size(), QSize(380, 244));
        QVERIFY(dlg.shadow());
        QCOMPARE(dlg.shadow()->offsetY(), 8);
        QCOMPARE(dlg.shadow()->blurRadius(), 25);
        QCOMPARE(dlg.shadow()->color(), QColor(0, 0, 0, 51));
        KFrameTitleBar* bar = dlg.titleBar();
        QCOMPARE(bar->themeClass(), QStringLiteral("KAuthConfirmTitleBar"));
        QCOMPARE(bar->contentsMargins(), QMargins(24, 22, 24, 10));
        QCOMPARE(bar->titleLabel()->text(), kAppName);

        KAuthConfirmClientWidget* client = dlg.confirmClient();
        QVERIFY(client && client->isInitialised());
        // The client's 192 pixels end at the bottom of the dialog's 244, which leaves 52 above it.
        // The title bar's margins of 22 and 10 take 32 of those and leave 20.
        QCOMPARE(client->height(), 192);
        QCOMPARE(client->geometry().bottom(), dlg.clientRect().bottom());
        const QString n = QStringLiteral("KAuthConfirmClientWidget");

        QLabel* text = client->descriptionLabel();
        QCOMPARE(text->text(), description);
        QCOMPARE(text->height(), 20);
        QCOMPARE(text->geometry().topLeft(), QPoint(24, 20));
        // The plug-in theme's text of the client: 14 px, rgb(79, 93, 121).
        QCOMPARE(text->styleSheet(),
                 QStringLiteral("font-size:14px;color:#4f5d79;font-family:'Microsoft YaHei';"));

        KStaticUserAvatar* avatar = client->avatarAction();
        // The picture covers x 24 to 73 and y 56 to 105. The name and title start at x 88, 14
        // pixels to its right, and their lines, y 62 to 79 and y 86 to 101, both lie within the
        // picture's height.
        QCOMPARE(avatar->rect(), QRect(24, 56, 50, 50));
        QCOMPARE(avatar->borderWidth(), 2);
        QCOMPARE(avatar->borderColor(), QColor(54, 66, 90, 25));
        QCOMPARE(avatar->spacing(), 4);
        QCOMPARE(avatar->contentsMargins(), QMargins(4, 0, 4, 0));
        QCOMPARE(client->nameAction()->rect(), QRect(88, 62, 160, 18));
        QCOMPARE(client->nameAction()->text(), QStringLiteral("Lin Yue"));
        QCOMPARE(client->nameAction()->themeClass(), n + "-UserName");
        QCOMPARE(client->titleAction()->rect(), QRect(88, 86, 160, 16));
        QCOMPARE(client->titleAction()->text(), title);
        QCOMPARE(client->titleAction()->themeClass(), n + "-Description");

        const QRect avatarArea = client->avatarAction()->rect();
        // -1 means that no button has been seen yet, so the distance is checked from the second
        // button on.
        int previousRight = -1;
        for (QPushButton* b : {client->agreeButton(), client->rejectButton()}) {
            QCOMPARE(b->size(), QSize(80, 30));
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(b->isVisible());
            // Side by side, 12 apart, below the picture, inside the client's margins.
            QVERIFY2(b->geometry().top() > avatarArea.bottom(),
                     qPrintable(QString::number(b->y())));
            // The client is 192 high, so with a margin of 24 the bottom edge may be at 168 at the
            // most.
            QVERIFY(b->geometry().bottom() <= client->height() - 24);
            // right() is the last pixel inside the button, hence the extra 1. With the first
            // button at x 104 its right is 183, and the second at x 196 gives 196 - 183 - 1 = 12.
            if (previousRight >= 0)
                QCOMPARE(b->x() - previousRight - 1, 12);
            previousRight = b->geometry().right();
        }
        // The row is centred.
        QCOMPARE(client->agreeButton()->x() - 24,
                 client->width() - 24 - 1 - client->rejectButton()->geometry().right());
        QCOMPARE(client->agreeButton()->text(), QStringLiteral("Agree"));
        QCOMPARE(client->rejectButton()->text(), QStringLiteral("Reject"));
        // These two comparisons would also hold if the theme classes were missing, as both sides
        // would then fall back to the same defaults. The literal colour checked after them shows
        // that the plug-in theme was really used.
        QCOMPARE(client->agreeButton()->styleSheet(), opensdk::buttonStyle(n + "-Agree"));
        QCOMPARE(client->rejectButton()->styleSheet(), opensdk::buttonStyle(n + "-Reject"));
        QVERIFY(client->agreeButton()->styleSheet().contains("background-color:#2f6fe0"));
    }

    // How the dialog ends: only "Agree" accepts.
    void confirmDialogResult_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("agree") << "Agree" << int(QDialog::Accepted);
        QTest::newRow("reject") << "Reject" << int(QDialog::Rejected);
        QTest::newRow("title bar close") << "close" << int(QDialog::Rejected);
        QTest::newRow("escape") << "escape" << int(QDialog::Rejected);
        QTest::newRow("logout") << "logout" << int(QDialog::Rejected);
        // Changing the name does not end the dialog, so this case goes on to press Agree and
        // expects the result of that.
        QTest::newRow("user info change only") << "rename" << int(QDialog::Accepted);
    }
    void confirmDialogResult()
    {
        QFETCH(QString, answer);
        QFETCH(int, result);
        signInDemo();
        // Made on the heap and watched by a QPointer because the test checks after exec() that
        // closing did not delete the dialog, and then deletes it itself.
        QPointer<KAuthConfirmDlg> dlg = new KAuthConfirmDlg(nullptr, 1, true);
        dlg->setScope(QStringLiteral("scope.userInfo"));
        // Has to be registered before exec(), which does not return until the dialog has ended.
        whenDialogShows([&](QWidget* shown) {
            QCOMPARE(shown, dlg.data());
            QVERIFY(dlg->hasBorder());
            if (answer == "close") {
                dlg->titleBar()->closeButton()->click();
            } else if (answer == "escape") {
                QTest::keyClick(shown, Qt::Key_Escape);
            } else if (answer == "logout") {
                // No button is pressed here: the dialog has to notice the logout by itself and end
                // as refused, or exec() would go on waiting.
                signOut();
            } else if (answer == "rename") {
                // Another user record of the same sign-in leaves the dialog up.
                kacctoutsdk::KUserInfo user = opensdk::currentUserInfo();
                // The record is a copy of the current one with a single field changed, so to the
                // dialog it is the same user with a new name.
                user.displayName = QStringLiteral("Lin Yue (work)");
                account()->setUserInfo(user);
                QVERIFY(dlg->isVisible());
                QCOMPARE(dlg->confirmClient()->nameAction()->text(),
                         QStringLiteral("Lin Yue (work)"));
                QVERIFY(clickButton(shown, "Agree"));
            } else {
                QVERIFY(clickButton(shown, answer));
            }
        });
        QCOMPARE(dlg->exec(), result);
        QVERIFY(dlg);
        delete dlg.data();
    }

    // The picture in the ring: the user's own, cut round, or the signed-out icon; a
    // long name is cut to the name's place.
    void avatarAndName()
    {
        signInDemo();
        KStaticUserAvatar avatar;
        // Icons cannot be compared with ==, so the cache keys stand in for them: equal keys mean
        // that both objects refer to the same icon contents. The tests rely on loadIcon() giving
        // the same key on each call for this name.
        const QIcon unlogin = KDrawHelper::loadIcon(QStringLiteral("plugin_title_unlogin"));
        QVERIFY(!unlogin.isNull());
        // Being signed in is not enough for a picture of one's own: no picture file has been set
        // at this point, so the signed-out icon is expected.
        QCOMPARE(avatar.avatarIcon().cacheKey(), unlogin.cacheKey());

        QImage red(100, 100, QImage::Format_ARGB32);
        red.fill(Qt::red);
        const QString path = dir.filePath("avatar.png");
        QVERIFY(red.save(path));
        kacctoutsdk::KUserInfo user = opensdk::currentUserInfo();
        user.avatarPath = path;
        user.displayName = QStringLiteral("A display name far too long for the place it has");
        account()->setUserInfo(user);
        // The avatar was made before the record changed, so this also shows that it follows the
        // account without being made anew.
        QVERIFY(avatar.avatarIcon().cacheKey() != unlogin.cacheKey());

        avatar.setRect(QRect(5, 5, 50, 50));
        avatar.setBorderWidth(2);
        avatar.setBorderColor(QColor(54, 66, 90, 25));
        QImage canvas(60, 60, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        {
            // The inner scope ends the painter before the pixels of the canvas are read.
            QPainter p(&canvas);
            avatar.paint(&p);
        }
        QCOMPARE(canvas.pixelColor(30, 30), QColor(Qt::red));
        // Inside the rectangle but outside the circle: not painted red.
        QVERIFY(canvas.pixelColor(9, 9).red() == 255 && canvas.pixelColor(9, 9).green() > 200);
        // The ring darkens the edge of the circle.
        QVERIFY(canvas.pixelColor(30, 4).green() < 255 || canvas.pixelColor(30, 5).green() < 255);

        KAuthConfirmDlg dlg(nullptr, 1, true);
        dlg.setScope(QStringLiteral("scope.userInfo"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        KLabelAction* name = dlg.confirmClient()->nameAction();
        // text() keeps the full name while shownText() is what fits; 160 is the width of the
        // name's rectangle at normal dpi.
        QCOMPARE(name->text(), user.displayName);
        QVERIFY(name->shownText() != name->text());
        QVERIFY(QFontMetrics(name->font()).horizontalAdvance(name->shownText()) <= 160);
    }

    // The user's picture came from the sign-in service: one of absurd size is never
    // decoded (the signed-out icon shows), an ordinary one is decoded at the ring's size.
    void avatarPicturesAreBounded_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("shown");
        QTest::newRow("600 x 600") << QSize(600, 600) << true;
        QTest::newRow("20000 x 20000") << QSize(20000, 20000) << false;
    }
    void avatarPicturesAreBounded()
    {
        QFETCH(QSize, size);
        QFETCH(bool, shown);
        signInDemo();
        // One bit per pixel keeps the large case affordable for the test itself: 20000 x 20000
        // takes 50 MB in this format, where 32 bits per pixel would take 1.6 GB. A single colour
        // also makes the saved file small.
        QImage picture(size, QImage::Format_Mono);
        picture.fill(0);
        const QString path = dir.filePath(QStringLiteral("avatar-%1.png").arg(size.width()));
        QVERIFY(picture.save(path));
        kacctoutsdk::KUserInfo user = opensdk::currentUserInfo();
        user.avatarPath = path;
        account()->setUserInfo(user);
        KStaticUserAvatar avatar;
        avatar.setRect(QRect(24, 56, 50, 50));
        const QIcon icon = avatar.avatarIcon();
        const QIcon unlogin = KDrawHelper::loadIcon(QStringLiteral("plugin_title_unlogin"));
        // One line checks both cases: a picture that is shown must differ from the signed-out
        // icon, and one that is refused must be that very icon.
        QCOMPARE(icon.cacheKey() != unlogin.cacheKey(), shown);
        if (shown) {
            // A single available size means that the icon holds one decoded picture. For the 600 x
            // 600 file it must be no larger than 92 x 92, so the full picture is not kept in
            // memory behind a 50-pixel ring.
            QCOMPARE(icon.availableSizes().size(), 1);
            const QSize decoded = icon.availableSizes().first();
            QVERIFY2(
                decoded.width() <= 2 * 46 && decoded.height() <= 2 * 46,
                qPrintable(QStringLiteral("%1 x %2").arg(decoded.width()).arg(decoded.height())));
        }
    }

    // The rows: one per recorded scope the lists know, refused ones unchecked, and a
    // header that says whether the app uses any.
    void managerRows_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("header");
        const QString none = QStringLiteral("\"Dadu Verudevoz\" does not use any privilege");
        const QString some =
            QStringLiteral("Allow \"Dadu Verudevoz\" to use your following privileges");
        QTest::newRow("nothing recorded") << QStringList() << QStringList() << none;
        // A refused scope is still a record and gets its row, with the switch off at 0; a granted
        // one shows 2, the checked state of the box, although it is recorded as 1.
        QTest::newRow("granted and refused")
            << QStringList{"scope.userInfo=1", "scope.cloudDrive=0"}
            << QStringList{"userinfo=2", "cloudDrive=0"} << some;
        QTest::newRow("unknown scope left out") << QStringList{"scope.other=1", "scope.localFile=1"}
                                                << QStringList{"LocalFileAccess=2"} << some;
        // The header goes by the rows and not by the records: two entries are recorded here, but
        // neither the unknown scope nor the empty name gives a row, so the text says that no
        // privilege is used.
        QTest::newRow("only unknown scopes")
            << QStringList{"scope.other=1", "=1"} << QStringList() << none;
    }
    void managerRows()
    {
        QFETCH(QStringList, records);
        QFETCH(QStringList, rows);
        QFETCH(QString, header);
        signInDemo();
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, kAppName);
        KAuthManagerDlg* dlg = openWith(manager, records);
        QVERIFY(dlg);
        QCOMPARE(rowStates(dlg), rows);
        // Cut in the middle where the font is wider than the 330 pixels.
        QLabel* label = dlg->managerClient()->headerLabel();
        QCOMPARE(label->toolTip(), header);
        QCOMPARE(label->text(), label->fontMetrics().elidedText(header, Qt::ElideMiddle, 330));
        QCOMPARE(dlg->managerClient()->listWidget()->count(), rows.size());
        // Opening the manager posts one event and nothing for the single rows.
        QCOMPARE(tabAppEvents(), QStringList{"show:pagename=menuauthority"});
    }

    // Sizes, texts and sheets of the privileges manager, and its header cut in the middle.
    void managerLayout()
    {
        signInDemo();
        const QString longName = QStringLiteral("An app whose name goes on and on and on and on "
                                                "well past the header");
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, longName);
        KAuthManagerDlg* dlg = openWith(manager, {"scope.userInfo=1"});
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("privileges manager"));
        QVERIFY(dlg->windowIcon().isNull());
        QCOMPARE(dlg->windowModality(), Qt::WindowModal);
        // Closing deletes this dialog, unlike the confirm dialog. Tests that close it, or log out
        // while it is open, therefore hold it in a QPointer.
        QVERIFY(dlg->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(dlg->hasBorder());
        QCOMPARE(dlg->clientRect().size(), QSize(380, 244));
        QCOMPARE(dlg->shadow()->color(), QColor(0, 0, 0, 51));
        QCOMPARE(dlg->titleBar()->themeClass(), QStringLiteral("KAuthManagerTitleBar"));
        QCOMPARE(dlg->titleBar()->contentsMargins(), QMargins(24, 22, 24, 10));

        KAuthManagerClientWidget* client = dlg->managerClient();
        QLabel* header = client->headerLabel();
        QCOMPARE(header->size(), QSize(330, 20));
        QCOMPARE(header->geometry().topLeft(), QPoint(24, 6));
        QCOMPARE(header->styleSheet(),
                 QStringLiteral("font-size:12px;color:#4f5d79;font-family:'Microsoft YaHei';"));
        const QString full =
            QStringLiteral("Allow \"%1\" to use your following privileges").arg(longName);
        // U+2026 is the ellipsis character. With the cut in the middle, both the opening words and
        // the end of the sentence remain, and the tool tip has the full text.
        QVERIFY(header->text().contains(QChar(0x2026)));
        QVERIFY(header->text().startsWith("Allow \"An app"));
        QVERIFY(header->text().endsWith("following privileges"));
        QVERIFY(header->fontMetrics().horizontalAdvance(header->text()) <= 330);
        QCOMPARE(header->toolTip(), full);

        QListWidget* list = client->listWidget();
        QCOMPARE(list->frameStyle(), 0);
        QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(list->height(), 130);
        // bottom() is the last pixel inside the list, so a margin of 24 below it puts it at the
        // client's height less 24 less 1.
        QCOMPARE(list->geometry().bottom(), client->height() - 24 - 1);
        QCOMPARE(list->x(), 24);
        // The list begins at the left margin of 24 but runs to the right edge of the 380: 380 - 24
        // = 356. The right margin is kept inside the rows instead, by the place of the switch.
        QCOMPARE(list->width(), 356);
        QCOMPARE(
            list->styleSheet(),
            QStringLiteral("QListView { border:none;background:#ffffff;outline:0px;}QListView::"
                           "item{background:#ffffff}QListView::item:hover{background:#f5f7fa}"
                           "QListView::item:selected{background:#ffffff}"));
        // Only the start of the sheet is compared; the message prints the whole of it when the
        // check fails.
        const QString scroll = list->verticalScrollBar()->styleSheet();
        QVERIFY2(scroll.startsWith("QScrollBar:vertical{width:6px;background:#ffffff;padding-right:"
                                   "0px}QScrollBar::handle:vertical{width:6px;background:#c2c6cd; "
                                   "min-height:40px;border-radius:3px}"),
                 qPrintable(scroll));

        // Rows are as wide as the list and 28 high, so its 130 pixels show four of them whole and
        // part of a fifth.
        QCOMPARE(list->item(0)->sizeHint(), QSize(356, 28));
        KAuthListViewItem* row = rowOf(dlg, "scope.userInfo");
        QVERIFY(row && row->isInitialised());
        QCOMPARE(row->property(KDrawHelper::ObjectThemeClassName).toString(),
                 QStringLiteral("KAuthManagerClientWidget-ListView-Item"));
        QCOMPARE(row->textLabel()->size(), QSize(200, 28));
        QCOMPARE(row->textLabel()->styleSheet(),
                 QStringLiteral("font-size:14px;color:#242f44;font-family:'Microsoft YaHei';"));
        QCOMPARE(
            row->checkBox()->styleSheet(),
            QStringLiteral(
                "QCheckBox::indicator{width:30px;height:17px;}QCheckBox::indicator:unchecked{"
                "image:url(:/open_chk_uncheck.svg);}QCheckBox::indicator:unchecked:hover{image:"
                "url(:/open_chk_uncheck.svg);}QCheckBox::indicator:unchecked:pressed{image:url(:"
                "/open_chk_uncheck.svg);}QCheckBox::indicator:checked{image:url(:/"
                "open_chk_check.svg);}QCheckBox::indicator:checked:hover{image:url(:/"
                "open_chk_check.svg);}QCheckBox::indicator:checked:pressed{image:url(:/"
                "open_chk_check.svg);}QCheckBox{border:2px solid transparent;border-radius:12px;"
                "padding:2px;spacing:0px;}QCheckBox:focus{border-color:#1a4aa8;}"));
        // The comparison above would pass just as well if the sheet named images that do not
        // exist, so their presence in the resources is checked separately.
        QVERIFY(QFile::exists(":/open_chk_check.svg") && QFile::exists(":/open_chk_uncheck.svg"));
        // The switch sits at the right, 24 from the row's end.
        QCOMPARE(row->mapTo(list->viewport(), row->checkBox()->geometry().topRight()).x(),
                 356 - 24 - 1);
    }

    // A skin switch while the dialogs are open gives them the dark colours at once.
    void skinSwitchWhileOpen()
    {
        signInDemo();
        // Shown with show() and not exec(), so that the test keeps control and can have both
        // dialogs open during the switch.
        KAuthConfirmDlg confirm(nullptr, 1, true);
        confirm.setScope(QStringLiteral("scope.userInfo"));
        confirm.show();
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, kAppName);
        KAuthManagerDlg* dlg = openWith(manager, {"scope.userInfo=1"});
        QVERIFY(dlg);
        const QString reject = QStringLiteral("KAuthConfirmClientWidget-Reject");
        QVERIFY(confirm.confirmClient()->rejectButton()->styleSheet().contains(
            "background-color:#ffffff;"));

        KLiteStyle::setSkinName(QStringLiteral("midnight_dark"));
        // The expected sheet is computed after the switch, so it holds the new skin's values; the
        // literal colour checked next makes sure that they really are the dark ones.
        QCOMPARE(confirm.confirmClient()->rejectButton()->styleSheet(),
                 opensdk::buttonStyle(reject));
        QVERIFY(confirm.confirmClient()->rejectButton()->styleSheet().contains(
            "background-color:#2b2d31;"));
        QVERIFY(
            confirm.confirmClient()->descriptionLabel()->styleSheet().contains("color:#b4bbc8;"));
        KAuthManagerClientWidget* client = dlg->managerClient();
        QVERIFY(client->headerLabel()->styleSheet().contains("color:#b4bbc8;"));
        QVERIFY(client->listWidget()->styleSheet().contains("background:#2b2d31;"));
        // The rows may get their new look on a later turn of the event loop. rowOf() is called
        // again on each try, so a row that was replaced meanwhile is not reached through an old
        // pointer.
        QTRY_VERIFY(rowOf(dlg, "scope.userInfo") && rowOf(dlg, "scope.userInfo")->isInitialised());
        QVERIFY(rowOf(dlg, "scope.userInfo")->textLabel()->styleSheet().contains("color:#e3e6ea;"));
        // The new colours must not cost the row its state: the granted scope is still switched on.
        QCOMPARE(rowStates(dlg), QStringList{"userinfo=2"});
    }

    // At twice the dpi every size of both dialogs doubles.
    void scaledSizes()
    {
        // Set before either dialog is made. The numbers below are those of the two layout tests
        // times two, for example 380 x 244 to 760 x 488 and the title's rectangle (88, 86, 160,
        // 16) to (176, 172, 320, 32).
        KLiteStyle::setDpiScale(2);
        signInDemo();
        KAuthConfirmDlg confirm(nullptr, 1, true);
        confirm.setScope(QStringLiteral("scope.userInfo"));
        confirm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&confirm));
        QCOMPARE(confirm.clientRect().size(), QSize(760, 488));
        QCOMPARE(confirm.titleBar()->contentsMargins(), QMargins(48, 44, 48, 20));
        KAuthConfirmClientWidget* client = confirm.confirmClient();
        QCOMPARE(client->height(), 384);
        QCOMPARE(client->avatarAction()->rect(), QRect(48, 112, 100, 100));
        QCOMPARE(client->avatarAction()->borderWidth(), 4);
        QCOMPARE(client->nameAction()->rect(), QRect(176, 124, 320, 36));
        QCOMPARE(client->titleAction()->rect(), QRect(176, 172, 320, 32));
        QCOMPARE(client->agreeButton()->size(), QSize(160, 60));
        QCOMPARE(client->descriptionLabel()->height(), 40);
        QVERIFY(client->descriptionLabel()->styleSheet().startsWith("font-size:28px;"));

        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, kAppName);
        KAuthManagerDlg* dlg = openWith(manager, {"scope.userInfo=1"});
        QVERIFY(dlg);
        QCOMPARE(dlg->clientRect().size(), QSize(760, 488));
        KAuthManagerClientWidget* list = dlg->managerClient();
        QCOMPARE(list->headerLabel()->size(), QSize(660, 40));
        QCOMPARE(list->listWidget()->height(), 260);
        // The item doubles from 356 x 28 to 712 x 56, so the list, now 260 high, shows the same
        // number of rows as at normal size.
        QCOMPARE(list->listWidget()->item(0)->sizeHint(), QSize(712, 56));
        KAuthListViewItem* row = rowOf(dlg, "scope.userInfo");
        QCOMPARE(row->textLabel()->size(), QSize(400, 56));
        QVERIFY(row->checkBox()->styleSheet().startsWith(
            "QCheckBox::indicator{width:60px;height:34px;}"));
        QVERIFY(list->listWidget()->verticalScrollBar()->styleSheet().startsWith(
            "QScrollBar:vertical{width:12px;"));
    }

    // What a screen reader finds: every control reached from the window with a role and
    // a name; the painted name and title in the tree, read after the line and before the
    // buttons, so the whole sentence is heard.
    void confirmDialogForScreenReaders()
    {
        signInDemo();
        KAuthConfirmDlg dlg(nullptr, 1, true);
        dlg.setDescription(opensdk::scopeDescription("scope.userInfo"));
        dlg.setScope("scope.userInfo");
        dlg.setWindowTitle(kAppName);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(accesscheck::problems(&dlg), QStringList());
        QCOMPARE(QAccessible::queryAccessibleInterface(&dlg)->text(QAccessible::Name), kAppName);
        // The order of this list matters, as it is the order in which the texts are met: the line
        // with the request, then who is asked, then what is asked for.
        const QStringList texts = accesscheck::names(dlg.clientWidget(), QAccessible::StaticText);
        QCOMPARE(texts, (QStringList{"want to get your nickname,avatar,sex info", "Lin Yue",
                                     "QEL basic user information"}));
        QCOMPARE(accesscheck::names(dlg.clientWidget(), QAccessible::Graphic),
                 QStringList{"Avatar"});
        // Searched from the dialog and not from its client, because the close button belongs to
        // the title bar; it comes before the two answers.
        QCOMPARE(accesscheck::names(&dlg, QAccessible::Button),
                 (QStringList{"Close", "Agree", "Reject"}));
        // A new display name is what the reader says next.
        kacctoutsdk::KUserInfo user = opensdk::currentUserInfo();
        user.displayName = QStringLiteral("Lin Yue (work)");
        // The dialog stays open across the change, so the tree of the same widgets has to give the
        // new name.
        account()->setUserInfo(user);
        QVERIFY(accesscheck::names(dlg.clientWidget(), QAccessible::StaticText)
                    .contains("Lin Yue (work)"));
    }

    // Without a mouse: the dialog opens on Agree; Enter or Space presses the button that
    // has the focus, Tab goes to Reject, Escape refuses.
    void confirmDialogByKeyboard_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("result");
        QTest::newRow("enter") << QList<int>{Qt::Key_Return} << int(QDialog::Accepted);
        QTest::newRow("space") << QList<int>{Qt::Key_Space} << int(QDialog::Accepted);
        QTest::newRow("escape") << QList<int>{Qt::Key_Escape} << int(QDialog::Rejected);
        QTest::newRow("tab, enter")
            << QList<int>{Qt::Key_Tab, Qt::Key_Return} << int(QDialog::Rejected);
        // The second Tab comes back to Agree, so Enter accepts. This shows that the two answers
        // are the whole tab order and that the title bar's close button is not a stop in between.
        QTest::newRow("tab, tab, enter")
            << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << int(QDialog::Accepted);
    }
    void confirmDialogByKeyboard()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, result);
        signInDemo();
        QPointer<KAuthConfirmDlg> dlg = new KAuthConfirmDlg(nullptr, 1, true);
        dlg->setScope(QStringLiteral("scope.userInfo"));
        QWidget* focusAtOpen = nullptr;
        whenDialogShows([&](QWidget* shown) {
            // Without an active window there is no focus widget, and the keys would have nowhere
            // to go.
            shown->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(shown));
            focusAtOpen = QApplication::focusWidget();
            // The focus widget is asked for again before each key, because Tab moves it: in "tab,
            // enter" the first key goes to Agree and the second to Reject.
            for (int key : keys)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        });
        QCOMPARE(dlg->exec(), result);
        // Checked out here because a failed comparison in the callback would leave just the
        // callback. The dialog still exists after exec(), so its button can be compared.
        QCOMPARE(focusAtOpen, dlg->confirmClient()->agreeButton());
        delete dlg.data();
    }

    // In the privileges manager each switch is a check box named by its privilege, in a
    // list item of that name, in the list named by the header; the switch-off question is
    // a dialog whose controls are named too.
    void managerForScreenReaders()
    {
        signInDemo();
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, kAppName);
        KAuthManagerDlg* dlg = openWith(manager, {"scope.userInfo=1", "scope.cloudDrive=0"});
        QVERIFY(dlg);
        QCOMPARE(accesscheck::problems(dlg), QStringList());
        const QString header =
            QStringLiteral("Allow \"%1\" to use your following privileges").arg(kAppName);
        // The chain runs upwards from the switch, each step as role and name. A reader that lands
        // on the switch can thus say which privilege it is and, through the list's name, which app
        // it belongs to.
        QCOMPARE(accesscheck::ancestry(rowOf(dlg, "scope.cloudDrive")->checkBox()),
                 (QStringList{QStringLiteral("%1:cloudDrive").arg(int(QAccessible::CheckBox)),
                              QStringLiteral("%1:cloudDrive").arg(int(QAccessible::ListItem)),
                              QStringLiteral("%1:%2").arg(int(QAccessible::List)).arg(header)}));
        QAccessibleInterface* userInfo =
            QAccessible::queryAccessibleInterface(rowOf(dlg, "scope.userInfo")->checkBox());
        QVERIFY(userInfo->state().checkable && userInfo->state().checked);
        // The name is stored on the list item itself, since the row's widget is a separate object
        // placed over it.
        QCOMPARE(dlg->managerClient()->listWidget()->item(0)->data(Qt::AccessibleTextRole),
                 QVariant("userinfo"));

        bool asked = false;
        // Escape at the end answers the question with no, so nothing is left open and the grant
        // stays as it was.
        whenBoxShows([&](KLiteConfirmDlg* box) {
            asked = true;
            QCOMPARE(accesscheck::problems(box), QStringList());
            QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
                     QStringLiteral("Closing Authorization"));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        rowOf(dlg, "scope.userInfo")->checkBox()->click();
        QTRY_VERIFY(asked);
    }

    // Without a mouse: the manager opens on its first switch and Tab goes from switch to
    // switch; Space asks, Escape keeps the grant, Enter confirms; after the revoke the
    // focus is on that privilege's new switch; Escape closes the manager.
    void managerByKeyboard()
    {
        // Both grants are on the server before the manager is made, so openWith() needs no records
        // and the two rows come from the service's answer.
        sim->setGrants("10001", kAppId, {"scope.userInfo", "scope.localFile"});
        signInDemo();
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, kAppName);
        QPointer<KAuthManagerDlg> dlg = openWith(manager, {});
        QVERIFY(dlg);
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        // The switch of a row on show, by its name ("" for anything else).
        auto focusedSwitch = [&dlg] {
            // A match needs three things: the widget has the focus, it belongs to one of the
            // current rows and it is visible. A switch of a row that has been replaced therefore
            // does not count.
            QWidget* f = QApplication::focusWidget();
            for (KAuthListViewItem* row : dlg->managerClient()->rows())
                if (f && f == row->checkBox() && f->isVisible())
                    return f->accessibleName();
            return QString();
        };
        QCOMPARE(focusedSwitch(), QStringLiteral("userinfo"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusedSwitch(), QStringLiteral("LocalFileAccess"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(focusedSwitch(), QStringLiteral("userinfo"));

        // Two rounds on the same switch: Escape first, which must leave the grant and bring the
        // focus back, then Return, which presses Yes and revokes. The second round would have
        // nothing to ask if the first had switched the scope off.
        for (const int answer : {int(Qt::Key_Escape), int(Qt::Key_Return)}) {
            bool asked = false;
            whenBoxShows([&](KLiteConfirmDlg* box) {
                asked = true;
                box->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(box));
                // The question opens on Yes (once its window has taken the focus).
                QTRY_COMPARE(QApplication::focusWidget(), box->buttons().first());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(answer));
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTRY_VERIFY(asked);
            // The manager can be activated only after the question has closed, as the question
            // holds the input while it is up.
            QTRY_VERIFY(!boxUp());
            dlg->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dlg));
            // After the second round the rows may have been rebuilt, so finding the name here
            // means that the focus was carried over to the current switch.
            QCOMPARE(focusedSwitch(), QStringLiteral("userinfo"));
        }
        QVERIFY(idle(manager));
        // 0 is a recorded refusal, so the scope keeps its row, switched off, and the user can
        // switch it on again.
        QCOMPARE(manager.isAuthorized("10001", "scope.userInfo"), 0);
        QCOMPARE(rowStates(dlg), (QStringList{"userinfo=0", "LocalFileAccess=2"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Closing also deletes the dialog, either at once or a little later, so a null pointer and
        // a hidden window are both accepted.
        QTRY_VERIFY(!dlg || !dlg->isVisible());
    }

    // Switching a refused scope on grants it on the server at once.
    void switchOn()
    {
        signInDemo();
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, kAppName);
        KAuthManagerDlg* dlg = openWith(manager, {"scope.userInfo=1", "scope.cloudDrive=0"});
        QVERIFY(dlg);
        // The second argument of the signal is the new state, true for a scope that was switched
        // on.
        QSignalSpy told(dlg, &KAuthManagerDlg::authStateChanged);
        rowOf(dlg, "scope.cloudDrive")->checkBox()->click();
        // Checked without a wait: switching on asks no question, so the signal has been sent by
        // the time click() returns.
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.at(0).at(1).toBool(), true);
        QVERIFY(idle(manager));
        QCOMPARE(manager.isAuthorized("10001", "scope.cloudDrive"), 1);
        QCOMPARE(empower("PUT").size(), size_t(1));
        // The server holds cloudDrive alone, although the dialog shows two grants: userInfo was
        // put into the local record by openWith() and init() had emptied the server's list.
        QCOMPARE(sim->grants("10001", kAppId), std::vector<std::string>{"scope.cloudDrive"});
        QCOMPARE(rowStates(dlg), (QStringList{"userinfo=2", "cloudDrive=2"}));
        QCOMPARE(tabAppEvents(), (QStringList{"show:pagename=menuauthority",
                                              "click:buttonname=authopen,data1=cloudDrive"}));
    }

    // Switching off asks first: "Yes" revokes on the server and the row stays, off;
    // anything else puts the switch back and sends nothing.
    void switchOff_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("revoked");
        QTest::newRow("yes") << "Yes" << true;
        QTest::newRow("no") << "No" << false;
        QTest::newRow("escape") << "escape" << false;
    }
    void switchOff()
    {
        QFETCH(QString, answer);
        QFETCH(bool, revoked);
        // Two grants, so that the test can see that a revoke takes away one of them and leaves the
        // other.
        sim->setGrants("10001", kAppId, {"scope.userInfo", "scope.localFile"});
        signInDemo();
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, kAppName);
        KAuthManagerDlg* dlg = openWith(manager, {});
        QVERIFY(dlg);
        QCOMPARE(rowStates(dlg), (QStringList{"userinfo=2", "LocalFileAccess=2"}));
        // The box's properties are copied out while it exists and compared later in the test. A
        // failed comparison inside the callback would end just the callback and leave the question
        // unanswered for a moment.
        QString title, text;
        QWidget* boxParent = nullptr;
        QPoint boxCentre;
        bool answered = false;
        whenBoxShows([&](KLiteConfirmDlg* box) {
            answered = true;
            title = box->windowTitle();
            text = box->text();
            boxParent = box->parentWidget();
            boxCentre = box->frameGeometry().center();
            if (answer == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else
                QVERIFY(clickButton(box, answer));
        });
        QSignalSpy told(dlg, &KAuthManagerDlg::authStateChanged);
        rowOf(dlg, "scope.userInfo")->checkBox()->click();
        // Asked on the next turn of the event loop; done once the box has returned.
        QTRY_VERIFY(answered);
        QCOMPARE(title, QStringLiteral("Closing Authorization"));
        QCOMPARE(text, QStringLiteral("Closing authorization will affect the normal use of some "
                                      "functions. Are you sure to cancel?"));
        QCOMPARE(boxParent, dlg);
        // Over the privileges manager, centred.
        QCOMPARE(boxCentre, dlg->frameGeometry().center());
        // The signal is sent for a confirmed change only. After "No" or Escape the switch goes
        // back without telling anyone, hence no request either.
        QCOMPARE(told.size(), revoked ? 1 : 0);
        QVERIFY(idle(manager));
        QCOMPARE(empower("DELETE").size(), size_t(revoked ? 1 : 0));
        QCOMPARE(empower("PUT").size(), size_t(0));
        QCOMPARE(manager.isAuthorized("10001", "scope.userInfo"), revoked ? 0 : 1);
        QCOMPARE(sim->grants("10001", kAppId).size(), size_t(revoked ? 1 : 2));
        QCOMPARE(rowStates(dlg),
                 (QStringList{revoked ? "userinfo=0" : "userinfo=2", "LocalFileAccess=2"}));
        // "No" and Escape are reported as the same event; only "Yes" has a name of its own.
        const QString last = revoked ? "closeconfirmyes" : "closeconfirmcancel";
        // The four events in order: the manager is shown, the switch is clicked, the question is
        // shown, the question is answered. The scope scope.userInfo goes by the name "account" in
        // them, while its row is labelled "userinfo".
        QCOMPARE(tabAppEvents(), (QStringList{"show:pagename=menuauthority",
                                              "click:buttonname=authclose,data1=account",
                                              "show:data1=account,pagename=authcloseconfirm",
                                              "click:buttonname=" + last + ",data1=account"}));
    }

    // While the question is up, the record changes (the rows are rebuilt and the asking
    // row is deleted) or the user logs out (the dialog closes and is deleted): the answer
    // still ends as it should, without touching what is gone.
    void changesDuringTheQuestion_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("answer");
        QTest::newRow("refresh, then yes") << "refresh"
                                           << "Yes";
        QTest::newRow("refresh, then no") << "refresh"
                                          << "No";
        // Nobody answers in this case, so the answer is empty: the logout takes the question away.
        QTest::newRow("logout") << "logout"
                                << "";
    }
    void changesDuringTheQuestion()
    {
        QFETCH(QString, change);
        QFETCH(QString, answer);
        sim->setGrants("10001", kAppId, {"scope.userInfo"});
        signInDemo();
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, kAppName);
        QPointer<KAuthManagerDlg> dlg = openWith(manager, {});
        QVERIFY(dlg);
        // A QPointer turns null when its object is deleted, which is how the test learns that the
        // asking row has really gone while the question is still up.
        QPointer<KAuthListViewItem> asking = rowOf(dlg, "scope.userInfo");
        QVERIFY(asking);
        bool gone = false;
        whenBoxShows([&](KLiteConfirmDlg* box) {
            QPointer<KLiteConfirmDlg> guard(box);
            if (change == "refresh") {
                // A new record for another scope is enough to rebuild the rows. The wait after it
                // spins the event loop inside the question's own loop until the old row is
                // deleted.
                manager.setLocalAuth("10001", "scope.localFile", 1);
                QTRY_VERIFY(!asking);
                gone = true;
                // The question must outlive the row that asked it, or there would be nothing left
                // to answer.
                QVERIFY(guard && guard->isVisible());
                QVERIFY(clickButton(box, answer));
            } else {
                // The logout deletes the manager dialog and, with it, the question, so `box` must
                // not be used after this point in the callback.
                signOut();
                QTRY_VERIFY(!dlg);
                gone = true;
            }
        });
        asking->checkBox()->click();
        QTRY_VERIFY(gone);
        // One more turn of the event loop, so that work still queued behind the question is done
        // before the requests are counted.
        QTest::qWait(0);
        QVERIFY(idle(manager));
        QCOMPARE(empower("PUT").size(), size_t(0));
        if (change == "logout") {
            QVERIFY(!dlg);
            QCOMPARE(empower("DELETE").size(), size_t(0));
            // A question cut off by a logout is not a yes: no DELETE was sent and the grant is
            // still recorded for the user.
            QCOMPARE(manager.isAuthorized("10001", "scope.userInfo"), 1);
            return;
        }
        const bool yes = answer == "Yes";
        QVERIFY(dlg && dlg->isVisible());
        QCOMPARE(empower("DELETE").size(), size_t(yes ? 1 : 0));
        QCOMPARE(manager.isAuthorized("10001", "scope.userInfo"), yes ? 0 : 1);
        // The new local-file row is there in both cases. The answer was applied to the scope and
        // not to the deleted row, so with "Yes" the rebuilt userinfo row is the one that shows 0.
        QCOMPARE(rowStates(dlg),
                 (QStringList{yes ? "userinfo=0" : "userinfo=2", "LocalFileAccess=2"}));
        // endsWith() of a string list compares its last element as a whole, so the answer's event
        // has to be the very last one posted.
        QVERIFY(tabAppEvents().endsWith(yes ? "click:buttonname=closeconfirmyes,data1=account"
                                            : "click:buttonname=closeconfirmcancel,data1=account"));
    }

    // Every text of the dialogs has its Chinese translation, and the dialogs show it.
    void chineseTexts_data()
    {
        // A translation is found by its context and its exact source text together. The sources
        // keep their %1, because the lookup comes before the app's name is filled in.
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("agree") << "KAuthConfirmClientWidget"
                               << "Agree"
                               << "同意";
        QTest::newRow("reject") << "KAuthConfirmClientWidget"
                                << "Reject"
                                << "拒绝";
        QTest::newRow("title") << "KAuthManagerDlg"
                               << "privileges manager"
                               << "权限管理";
        QTest::newRow("no privilege") << "KAuthManagerClientWidget"
                                      << "\"%1\" does not use any privilege"
                                      << "“%1”未使用任何权限";
        QTest::newRow("allow") << "KAuthManagerClientWidget"
                               << "Allow \"%1\" to use your following privileges"
                               << "允许“%1”使用你的以下权限";
        QTest::newRow("closing") << "KAuthManagerClientWidget"
                                 << "Closing Authorization"
                                 << "关闭授权";
        QTest::newRow("closing text")
            << "KAuthManagerClientWidget"
            << "Closing authorization will affect the normal use of some functions. Are you sure "
               "to cancel?"
            << "关闭授权将影响部分功能的正常使用，确定要取消吗？";
    }
    void chineseTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, chinese);
        QTranslator zh;
        QVERIFY(zh.load(TMPLHOST_PLUGIN_DIR "/mui/zh_CN/tmplhost.qm"));
        // Installed before the dialogs are made, as they take their texts when they are built.
        QCoreApplication::installTranslator(&zh);
        // translate() gives back the source text when it finds nothing, so a missing entry shows
        // up here as English.
        QCOMPARE(QCoreApplication::translate(qPrintable(context), qPrintable(source)), chinese);
        signInDemo();
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, kAppName);
        KAuthManagerDlg* dlg = openWith(manager, {});
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("权限管理"));
        KAuthConfirmDlg confirm(nullptr, 1, true);
        confirm.show();
        QCOMPARE(confirm.confirmClient()->agreeButton()->text(), QStringLiteral("同意"));
        QCoreApplication::removeTranslator(&zh);
    }

    // In the suite's font (or its stand-in) the texts pages bring up are shown whole, in
    // English and in Chinese: the user-information title in its 160-wide rectangle (the
    // one scope pages ask for; the cloud-drive title is longer than that in English), the
    // manager's header in its 330 pixels.
    void standardTextsShownWhole_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("English") << false;
        QTest::newRow("Chinese") << true;
    }
    void standardTextsShownWhole()
    {
        QFETCH(bool, chinese);
        const QFontDatabase fonts;
        // Whether a text fits depends on the font's widths, so with some other font the result
        // would say nothing about the layout, and the test is skipped.
        if (!fonts.hasFamily(KLiteStyle::defaultFontFamily()) &&
            !fonts.hasFamily(QStringLiteral("WenQuanYi Micro Hei")))
            QSKIP("neither the suite's font nor its stand-in is installed");
        QTranslator zh;
        if (chinese) {
            QVERIFY(zh.load(TMPLHOST_PLUGIN_DIR "/mui/zh_CN/tmplhost.qm"));
            QCoreApplication::installTranslator(&zh);
        }
        signInDemo();
        for (const QString scope : {"scope.userInfo", "scope.localFile"}) {
            KAuthConfirmDlg dlg(nullptr, 1, true);
            dlg.setDescription(opensdk::scopeDescription(scope));
            dlg.setScope(scope);
            dlg.show();
            KLabelAction* title = dlg.confirmClient()->titleAction();
            QCOMPARE(title->text(), opensdk::scopeTitle(scope));
            // The two are equal exactly when nothing had to be cut off. The comparison before this
            // one makes sure that it is the scope's title that fits, and not an empty or different
            // text.
            QCOMPARE(title->shownText(), title->text());
        }
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, kAppName);
        KAuthManagerDlg* dlg = openWith(manager, {"scope.userInfo=1"});
        QVERIFY(dlg);
        QLabel* header = dlg->managerClient()->headerLabel();
        // The tool tip has the uncut header, so equality means that the label shows all of it; the
        // ellipsis is looked for as well.
        QCOMPARE(header->text(), header->toolTip());
        QVERIFY(!header->text().contains(QChar(0x2026)));
        if (chinese)
            QCoreApplication::removeTranslator(&zh);
    }

    // The authorization manager goes first (the application quitting): the open dialog
    // keeps its rows and its switches reach nobody.
    void managerGoneFirst()
    {
        signInDemo();
        // On the heap because it has to be destroyed in the middle of the test, while its dialog
        // is still open.
        auto* manager = new REvavAvaAuthManager(nullptr, nullptr, kAppId, kAppName);
        QPointer<KAuthManagerDlg> dlg = openWith(*manager, {"scope.cloudDrive=0"});
        QVERIFY(dlg);
        delete manager;
        QSignalSpy told(dlg.data(), &KAuthManagerDlg::authStateChanged);
        rowOf(dlg, "scope.cloudDrive")->checkBox()->click();
        // The dialog still sends its signal as usual; there is just no manager left to act on it.
        QCOMPARE(told.size(), 1);
        dlg->managerClient()->refresh();
        // refresh() now has no record to read from. It must leave the rows as they are, with the
        // state the user has just chosen, and not empty the list.
        QCOMPARE(rowStates(dlg), QStringList{"cloudDrive=2"});
        // With the manager gone there is no count of pending requests to wait for, so a short
        // fixed wait gives a stray request the time to reach the simulator's log.
        QTest::qWait(20);
        QCOMPARE(empower("PUT").size(), size_t(0));
    }

    // A logout closes the privileges manager; the grants stay with the manager.
    void logoutClosesManager()
    {
        signInDemo();
        REvavAvaAuthManager manager(nullptr, nullptr, kAppId, kAppName);
        QPointer<KAuthManagerDlg> dlg = openWith(manager, {"scope.userInfo=1"});
        QVERIFY(dlg);
        signOut();
        // The dialog is deleted when it closes, and that may take another turn of the event loop,
        // so the test waits for the pointer to become null.
        QTRY_VERIFY(!dlg);
        QCOMPARE(manager.isAuthorized("10001", "scope.userInfo"), 1);
    }
};

// The application object is made first and so is destroyed last, after the test object with its
// simulator, themes and temporary directory.
int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    TestAuthDialogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_authdialogs.moc"
