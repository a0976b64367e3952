// App launch: version texts, app-information replies, the package chooser against the
// service simulator and the launcher that opens what the user picked.

#include "authtestsupport.h"
#include "kaccessiblecheck.h"
#include "kapplication.h"
#include "kappskin.h"
#include "kliteboxshadow.h"
#include "kliteconfirmdlg.h"
#include "klitestyle.h"
#include "opensdk/launch/applaunchinfo.h"
#include "opensdk/launch/kappchooser.h"
#include "opensdk/launch/kapplauncher.h"
#include "opensdk/launch/kapplaunchprogress.h"
#include "opensdk/launch/kapploadingspinner.h"
#include "opensdk/launch/kapppackagedelegate.h"
#include "opensdk/launch/kapppackagelistmodel.h"
#include "opensdk/launch/kapppackagelistview.h"
#include "opensdk/launch/kapppkgchoosedlg.h"
#include "opensdk/launch/kapppkgchoosedlgclient.h"
#include "opensdk/launch/kpackageunpacker.h"

#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTranslator>
#include <QUrlQuery>
#include <QtTest>

#include <thread>

#include <quazip.h>
#include <quazipfile.h>

using namespace authtest;
using opensdk::AppLaunchInfo;

namespace
{

// Builds one element of a reply's "urls" list. The extra keys are copied first, so the status and
// jsver arguments win over the same keys in extra.
QVariantMap package(int status, const QString& jsver, const QVariantMap& extra = {})
{
    QVariantMap pkg = extra;
    pkg.insert(QStringLiteral("status"), status);
    pkg.insert(QStringLiteral("jsver"), jsver);
    return pkg;
}

// What the box that is up says, then closes it with its one button.
struct BoxSeen {
    // Stays false until a KLiteConfirmDlg was seen; the tests wait on it with QTRY_VERIFY.
    bool shown = false;
    QString title;
    QString text;
    QStringList buttons;
    // The role of the first button; it stays -1 when the box has no buttons.
    int role = -1;
    bool iconless = false;
};

// Has to be called before the click or launch that brings the box up. It keeps only the pointer
// and fills the struct later, so seen must outlive the box.
void answerNextBox(BoxSeen* seen)
{
    whenDialogShows([seen](QWidget* w) {
        // A dialog of another class is left alone, and seen->shown stays false.
        auto* box = qobject_cast<KLiteConfirmDlg*>(w);
        if (!box)
            return;
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->iconless = box->icon().isNull();
        for (QPushButton* b : box->buttons())
            seen->buttons << b->text();
        // Everything else has been read by now, since the click closes the box.
        if (!box->buttons().isEmpty()) {
            seen->role = box->buttonRole(box->buttons().first());
            box->buttons().first()->click();
        }
    });
}

// Where a package row is on screen, once the view has scrolled to it.
QPoint rowCentre(KAppPackageListView* view, int row)
{
    // visualRect depends on the scroll position, so the view scrolls before the rectangle is asked
    // for. The point is in viewport coordinates, ready for a mouse event sent to view->viewport().
    const QModelIndex index = view->packageModel()->index(row);
    view->scrollTo(index);
    return view->visualRect(index).center();
}

void movePointer(KAppPackageListView* view, const QPoint& pos)
{
    // Sent directly to the viewport, which keeps the hover tests independent of where the real
    // pointer is.
    QMouseEvent move(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
}

QStyleOptionViewItem optionOf(KAppPackageListView* view)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    // initFrom covers the palette, rectangle and state, but the font is a member of the item
    // option itself and has to be set separately.
    option.font = view->font();
    return option;
}

// A zip of the given entries (name, bytes); a null QByteArray makes a folder entry.
bool writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto& e : entries) {
        QuaZipFile f(&zip);
        // Entries are deflated at the highest level; the tests on size and compression ratio need
        // content that really shrinks.
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(e.first), nullptr, 0, Z_DEFLATED, 9))
            return false;
        f.write(e.second);
        f.close();
    }
    // Closing writes the archive's directory, so the error code is read only after it. An error
    // there makes the whole function return false.
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

// Text that compresses as source code does, a few times over.
QByteArray sourceText(int bytes)
{
    // Numbered lines with scattered values ("var v1 = 7919;", "var v2 = 5831;") keep the text far
    // from the ratio a run of zeros reaches. The qint64 matters for long texts: i * 7919 would
    // overflow an int from i = 271183 on.
    QByteArray text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "var v" + QByteArray::number(i) + " = " +
                QByteArray::number(qint64(i) * 7919 % 10007) + ";\n";
    // Cuts the last line short so that the size is exact; unpackBounds counts on it to the byte.
    text.resize(bytes);
    return text;
}

} // namespace

class TestLaunch : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceSim> sim;
    // Fetched once in initTestCase. init signs in with it again before each test, and cookieStep
    // looks for it in the Cookie header.
    std::string sessionId;
    // Serves as XDG_CACHE_HOME for the whole run and is removed together with the test object.
    QTemporaryDir cache;

    // The chooser for appId once its reply is in (list or message page).
    QPointer<KAppPkgChooseDlg> openChooser(const QString& appId)
    {
        // Held in a QPointer because the chooser deletes itself when it closes. If that happens
        // during the wait, the wait ends and the caller gets null instead of a dangling pointer.
        QPointer<KAppPkgChooseDlg> dlg = opensdk::openAppChooser(appId, nullptr);
        if (!dlg)
            return dlg;
        KAppPkgChooseDlgClient* client = dlg->chooserClient();
        if (!client)
            return nullptr;
        // Waits up to 10 seconds for the loading page to give way to the list or the message page.
        // dlg is tested before client, a plain pointer that must not be used once the dialog is
        // gone. A timeout returns null, which the tests catch with QVERIFY(dlg).
        if (!QTest::qWaitFor(
                [&] {
                    return !dlg ||
                           client->stack()->currentIndex() != KAppPkgChooseDlgClient::LoadingPage;
                },
                10000))
            return nullptr;
        return dlg;
    }

    // Opens a chooser only to read its first package and deletes it again. When nothing was
    // listed, the result is a default AppLaunchInfo, so tests that need a full package check
    // fullPkg before going on.
    AppLaunchInfo firstPackage(const QString& appId)
    {
        QPointer<KAppPkgChooseDlg> dlg = openChooser(appId);
        AppLaunchInfo info;
        if (dlg && !dlg->launchInfos().isEmpty())
            info = dlg->launchInfos().first();
        delete dlg.data();
        return info;
    }

    // Runs the launcher on info; the outcome and the address it opened.
    KAppLauncher::Outcome launch(const AppLaunchInfo& info, QUrl* opened, bool messages = false,
                                 const QVariantMap& args = {{"appRunMode", 1}})
    {
        KAppLauncher launcher;
        launcher.setShowMessages(messages);
        // Takes the place of the real opener: the address is recorded instead of shown, and true
        // reports that it was opened.
        launcher.setOpener([opened](const QUrl& url) {
            *opened = url;
            return true;
        });
        // The spy has to exist before onOpenApp, because a launch can end inside that call.
        QSignalSpy finished(&launcher, &KAppLauncher::finished);
        launcher.onOpenApp(info, args);
        // If the signal has already come, waiting would be for a second one, so the wait is
        // skipped. A launch that has not ended after 10 seconds is reported as Cancelled.
        if (finished.isEmpty() && !finished.wait(10000))
            return KAppLauncher::Cancelled;
        return finished.first().first().value<KAppLauncher::Outcome>();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(cache.isValid());
        // Set before any launcher runs, so that unpacked packages go to the temporary folder and
        // not to the user's cache.
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        qRegisterMetaType<opensdk::RequestTask>();
        // Both types travel inside QVariant and signal arguments, which the spies and invoked
        // slots below rely on.
        opensdk::registerAppLaunchInfoType();
        // One simulator and one session serve all tests. A test that changes either, with a fault
        // or another sign-in, must not leave that behind for the next.
        sim = startSim();
        QVERIFY(sim);
        sessionId = sim->signIn("10001", "demo10001");
        QVERIFY(!sessionId.empty());
    }

    // Qt Test calls this before each test and again before each data row. A test may therefore
    // sign out or use a bad session without affecting the one after it.
    void init() { signIn(QStringLiteral("10001"), QString::fromStdString(sessionId)); }

    void cleanupTestCase()
    {
        // Signs out while the simulator is still there, and stops it afterwards.
        signOut();
        sim.reset();
    }

    // The rows set out the rules. Missing groups count as zero, and groups compare as numbers, so
    // 1.10 is above 1.9. Up to five groups of up to nine digits are taken. A malformed text on
    // either side gives -1 with the flag false, so -1 alone does not tell "lower" from
    // "unreadable".
    void compareVersion_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("ok");
        QTest::newRow("padded equal") << "1.2"
                                      << "1.2.0" << 0 << true;
        QTest::newRow("longer second, above") << "1.2"
                                              << "1.2.0.1" << -1 << true;
        QTest::newRow("longer first, above") << "1.2.0.0.7"
                                             << "1.2" << 1 << true;
        QTest::newRow("longer first, equal") << "3.0.0.0"
                                             << "3" << 0 << true;
        QTest::newRow("numeric not text") << "2"
                                          << "10" << -1 << true;
        QTest::newRow("1.10 above 1.9") << "1.10"
                                        << "1.9" << 1 << true;
        QTest::newRow("five groups") << "1.2.3.4.5"
                                     << "1.2.3.4.4" << 1 << true;
        // Nine digits are the most that fit a 32-bit int whatever their value (999999999 is below
        // 2147483647); the ten-digit row below is refused.
        QTest::newRow("nine digits") << "999999999"
                                     << "999999998" << 1 << true;
        QTest::newRow("leading zeros") << "01.002"
                                       << "1.2" << 0 << true;
        QTest::newRow("six groups") << "1.2.3.4.5.6"
                                    << "1" << -1 << false;
        QTest::newRow("ten digits") << "1234567890"
                                    << "1" << -1 << false;
        QTest::newRow("empty") << ""
                               << "1" << -1 << false;
        QTest::newRow("empty group") << "1..2"
                                     << "1" << -1 << false;
        QTest::newRow("trailing dot") << "1.2."
                                      << "1" << -1 << false;
        QTest::newRow("letters") << "1.2a"
                                 << "1" << -1 << false;
        QTest::newRow("spaces") << " 1.2"
                                << "1" << -1 << false;
        QTest::newRow("sign") << "-1"
                              << "1" << -1 << false;
        QTest::newRow("second malformed") << "1.0"
                                          << "v2" << -1 << false;
        // QChar::isDigit() is true for these Arabic-Indic digits, so the row holds the parser to
        // plain 0 to 9.
        QTest::newRow("non-ascii digits") << QString::fromUtf8("١.٢") << "1" << -1 << false;
    }
    void compareVersion()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QFETCH(bool, ok);
        // Starts as the opposite of what is expected, so that a call which leaves the flag alone
        // fails the test.
        bool gotOk = !ok;
        QCOMPARE(opensdk::compareVersion(a, b, &gotOk), result);
        QCOMPARE(gotOk, ok);
        QCOMPARE(opensdk::compareVersion(a, b), result); // no flag asked for
    }

    void parseReply()
    {
        // Calls the parser directly, with no service involved. Ten elements go in and the first,
        // with status 2, is dropped; the others keep their order, so list[0] is the second element
        // added, and so on.
        QVariantMap result;
        result.insert(QStringLiteral("minjs"), QStringLiteral("2.1"));
        result.insert(QStringLiteral("scrmode"), 3);
        QVariantList urls;
        urls << package(2, "2.0", {{"url", "https://a.invalid/offline"}});
        urls << package(7, "99.0", {{"url", "https://a.invalid/test"}, {"appver", "1.7"}});
        // Gives both an address and a full package, to show that fullpkg wins and url is dropped.
        urls << package(6, "2.0",
                        {{"url", "https://a.invalid/x"},
                         {"fullpkg", "https://a.invalid/x.zip"},
                         {"md5", "ABC"},
                         {"proxyurl", "https://p.invalid"}});
        urls << package(1, "2.1.0.1");
        urls << package(0, "bad");
        urls << package(1, "2.1") << package(1, "2.1.0"); // the SDK version the app names
        urls << QVariant(42) << QVariant(QStringLiteral("text")) << QVariant(QVariantList{1, 2});
        result.insert(QStringLiteral("urls"), urls);

        const QList<AppLaunchInfo> list = opensdk::parseAppLaunchInfos(result);
        QCOMPARE(list.size(), 9); // status 2 is left out
        QCOMPARE(list[0].runMode, 7);
        QVERIFY(list[0].supported); // test packages whatever their jsver
        QCOMPARE(list[0].url, QStringLiteral("https://a.invalid/test"));
        QCOMPARE(list[0].appVer, QStringLiteral("1.7"));
        QCOMPARE(list[0].empower, 1); // default
        // scrmode stands beside "urls" in the reply, not inside a package, and is handed on to the
        // packages.
        QCOMPARE(list[0].scrMode, 3);
        QVERIFY(list[1].url.isEmpty()); // a full package keeps no url
        QCOMPARE(list[1].fullPkg, QStringLiteral("https://a.invalid/x.zip"));
        QCOMPARE(list[1].md5, QStringLiteral("ABC"));
        QCOMPARE(list[1].proxyUrl, QStringLiteral("https://p.invalid"));
        QVERIFY(list[1].supported);
        QVERIFY(!list[2].supported); // 2.1.0.1 is above minjs 2.1
        QVERIFY(!list[3].supported); // malformed jsver
        QVERIFY(list[4].supported);  // equal to minjs
        QVERIFY(list[5].supported);  // equal once padded
        // Elements that are not maps read as empty packages: listed, never runnable.
        for (int i = 6; i < 9; ++i) {
            QCOMPARE(list[i].runMode, 0);
            QVERIFY(!list[i].supported);
            QVERIFY(list[i].url.isEmpty() && list[i].fullPkg.isEmpty());
        }

        // minjs malformed: nothing but test packages runs.
        result.insert(QStringLiteral("minjs"), QStringLiteral("latest"));
        // "latest" cannot be compared with anything, so the 2.0 package that was supported above
        // no longer is. The status 7 package does not depend on minjs and stays supported.
        const QList<AppLaunchInfo> strict = opensdk::parseAppLaunchInfos(result);
        QCOMPARE(strict.size(), 9);
        QVERIFY(strict[0].supported);
        QVERIFY(!strict[1].supported);

        // Replies without packages.
        QVERIFY(opensdk::parseAppLaunchInfos({}).isEmpty());
        QVERIFY(opensdk::parseAppLaunchInfos({{"urls", "not a list"}}).isEmpty());
        // The only package has status 2, so a reply that does list something can still come out
        // empty.
        QVERIFY(opensdk::parseAppLaunchInfos({{"urls", QVariantList{package(2, "1")}}}).isEmpty());
    }

    // Set-Cookie in either spelling reaches "/app/info" as "qel_sid=SID;<value>", and the
    // list shows the app's packages.
    void cookieStep_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::newRow("Set-Cookie") << "app_url";
        QTest::newRow("set-cookie") << "app_lowercookie";
    }
    void cookieStep()
    {
        QFETCH(QString, appId);
        // Drops requests recorded by earlier tests, so that the lookup below finds the one this
        // chooser sent.
        sim->clearRequests();
        QPointer<KAppPkgChooseDlg> dlg = openChooser(appId);
        QVERIFY(dlg);
        QCOMPARE(dlg->chooserClient()->stack()->currentIndex(),
                 int(KAppPkgChooseDlgClient::ListPage));
        QCOMPARE(dlg->launchInfos().size(), 1);
        QCOMPARE(dlg->runArgs().value("appid").toString(), appId);
        QVERIFY(!dlg->chooserClient()->spinner()->isTurning()); // only while loading
        const auto info = sim->lastRequest("/app/info");
        QVERIFY(info);
        const std::string cookie = info->header("Cookie");
        // rfind with position 0 tests for a prefix: the session must come first, followed by the
        // value from the Set-Cookie header.
        QVERIFY2(cookie.rfind("qel_sid=" + sessionId + ";app_ticket=", 0) == 0, cookie.c_str());
        QVERIFY(cookie.find("HttpOnly") != std::string::npos); // the header's value, whole
        // The chooser was opened without a parent and would stay up, so the test deletes it. If it
        // is already gone, the QPointer is null and the delete does nothing.
        delete dlg.data();
    }

    void failedRequests_data()
    {
        // An empty faultPath means that no fault is set up: those rows fail because of the session
        // or the app id themselves. The other two break one step of the exchange each, with status
        // 500.
        QTest::addColumn<QString>("appId");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("faultPath");
        QTest::newRow("no session") << "app_url" << false << "";
        QTest::newRow("unknown app") << "no_such_app" << true << "";
        QTest::newRow("session step fails") << "app_url" << true << "/app/session";
        QTest::newRow("info fails") << "app_url" << true << "/app/info";
    }
    void failedRequests()
    {
        QFETCH(QString, appId);
        QFETCH(bool, signedIn);
        QFETCH(QString, faultPath);
        // Replaces the good session that init set; the next init puts it back.
        if (!signedIn)
            signIn(QStringLiteral("10001"), QStringLiteral("not-a-session"));
        int fault = -1;
        if (!faultPath.isEmpty()) {
            ServiceSim::Fault f;
            f.path = faultPath.toStdString();
            f.status = 500;
            fault = sim->addFault(f);
        }
        QPointer<KAppPkgChooseDlg> dlg = openChooser(appId);
        // Removed before the first check, because a failing QVERIFY returns from the test at once
        // and would leave the fault in the shared simulator.
        if (fault >= 0)
            sim->removeFault(fault);
        QVERIFY(dlg);
        KAppPkgChooseDlgClient* client = dlg->chooserClient();
        QCOMPARE(client->stack()->currentIndex(), int(KAppPkgChooseDlgClient::MessagePage));
        // Only the start of the text is fixed here, since what follows depends on which step
        // failed.
        QVERIFY2(client->errorLabel()->text().startsWith("network error, msg=["),
                 qPrintable(client->errorLabel()->text()));
        QVERIFY(dlg->launchInfos().isEmpty());
        delete dlg.data();
    }

    // Replies of odd shapes end on the message page or as never-runnable cards.
    void oddReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("message"); // empty: the list page
        // Answers that cannot be read as an object are reported as network errors. A readable
        // object without a usable package list is reported as an app without packages.
        QTest::newRow("array") << QByteArray("[1,2]") << false << "network error, msg=[";
        QTest::newRow("not json") << QByteArray() << true << "network error, msg=[";
        QTest::newRow("no result")
            << QByteArray(R"({"status":0})") << false << "this app has no validate package";
        QTest::newRow("result not a map") << QByteArray(R"({"status":0,"result":[1]})") << false
                                          << "this app has no validate package";
        QTest::newRow("urls not a list")
            << QByteArray(R"({"status":0,"result":{"urls":"x","minjs":"2.1"}})") << false
            << "this app has no validate package";
        // The three elements are not maps but still become cards, so this row goes on to the
        // second half of the test.
        QTest::newRow("non-map packages")
            << QByteArray(R"({"status":0,"result":{"urls":[1,"a",null],"minjs":"2.1"}})") << false
            << "";
    }
    void oddReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, malformed);
        QFETCH(QString, message);
        ServiceSim::Fault f;
        f.path = "/app/info";
        f.malformed = malformed;
        // A row either has the simulator send a malformed answer or replaces the body with its
        // own, never both.
        f.replaceBody = !malformed;
        f.body = body.toStdString();
        const int id = sim->addFault(f);
        QPointer<KAppPkgChooseDlg> dlg = openChooser(QStringLiteral("app_url"));
        sim->removeFault(id);
        QVERIFY(dlg);
        KAppPkgChooseDlgClient* client = dlg->chooserClient();
        if (!message.isEmpty()) {
            QCOMPARE(client->stack()->currentIndex(), int(KAppPkgChooseDlgClient::MessagePage));
            QVERIFY2(client->errorLabel()->text().startsWith(message),
                     qPrintable(client->errorLabel()->text()));
            delete dlg.data();
            return;
        }
        QCOMPARE(client->stack()->currentIndex(), int(KAppPkgChooseDlgClient::ListPage));
        KAppPackageListModel* model = client->packageModel();
        // Elements that are not maps are read with run mode 0, which belongs to group 2. Group
        // numbers are positions in the list, not run modes.
        QCOMPARE(model->groups(), QList<int>{2});
        QCOMPARE(model->index(0).data().toString(), QStringLiteral("Ready For Audit"));
        KAppPackageListView* view = client->packageView();
        QTRY_VERIFY(view->isVisible());
        QSignalSpy launched(dlg.data(), &KAppPkgChooseDlg::notifyOpenApp);
        BoxSeen seen;
        answerNextBox(&seen);
        // Row 0 is the group title, so row 1 is the first card.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 1));
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.text, QStringLiteral("the version of client is lower than this app "
                                           "required, please upgrade client"));
        // The box must be all that happens: no launch signal may leave the chooser.
        QVERIFY(launched.isEmpty());
        delete dlg.data();
    }

    void noPackages()
    {
        // The request succeeds here but leaves nothing to list, so the page must give the "no
        // package" text and not a network error.
        QPointer<KAppPkgChooseDlg> dlg = openChooser(QStringLiteral("app_offline"));
        QVERIFY(dlg);
        KAppPkgChooseDlgClient* client = dlg->chooserClient();
        QCOMPARE(client->stack()->currentIndex(), int(KAppPkgChooseDlgClient::MessagePage));
        QCOMPARE(client->errorLabel()->text(), QStringLiteral("this app has no validate package"));
        QCOMPARE(client->packageModel()->rowCount(), 0);
        delete dlg.data();
    }

    // Five groups in order, 14 apart, each card 372 x 52 inside its shadow.
    void groups()
    {
        QPointer<KAppPkgChooseDlg> dlg = openChooser(QStringLiteral("app_allmodes"));
        QVERIFY(dlg);
        KAppPkgChooseDlgClient* client = dlg->chooserClient();
        KAppPackageListModel* model = client->packageModel();
        KAppPackageListView* view = client->packageView();
        KAppPackageDelegate* delegate = view->packageDelegate();
        QStringList titles;
        // titleRowOf turns a group number into the row of its heading, and the group's cards
        // follow directly below it. The rest of the test finds its rows by adding to that.
        for (int g : model->groups())
            titles << model->index(model->titleRowOf(g)).data().toString();
        QCOMPARE(titles, (QStringList{"Test Address", "Audit Address", "Ready For Audit",
                                      "Online Address", "Other"}));
        QCOMPARE(model->packageCountOf(3), 3); // online packages keep their order
        const int online = model->titleRowOf(3);
        // The second and third cards of a group are reached at title row plus 2 and plus 3, so
        // plus 1 and plus 3 are the first and last of the three online packages.
        QCOMPARE(model->infoAt(online + 1).appVer, QStringLiteral("1.0.4"));
        QCOMPARE(model->infoAt(online + 3).appVer, QStringLiteral("1.0.3"));
        QTRY_VERIFY(view->isVisible());

        // A title 22 high, 14 below the group above; cards 372 x 52 in their shadow.
        const QMargins m = delegate->shadow()->margins();
        const QSize card = delegate->cardSize();
        QCOMPARE(card, QSize(372 + m.left() + m.right(), 52 + m.top() + m.bottom()));
        const int audit = model->titleRowOf(1);
        const QRect title = delegate->titleRect(view->visualRect(model->index(audit)), false);
        const QRect above = delegate->cardRect(view->visualRect(model->index(audit - 1)));
        QCOMPARE(title.top() - above.bottom() - 1, 14);
        QCOMPARE(title.height(), 22);
        const QRect first = delegate->cardRect(view->visualRect(model->index(audit + 1)));
        QCOMPARE(first.top(), title.bottom() + 1);
        // The white card starts one shadow margin right of its title, as the group box
        // pushed it.
        QCOMPARE(delegate->shadow()->clientRect(first).left() - title.left(), m.left());
        // The expected height of the whole list: a gap of 14 between neighbours, so four for five
        // groups, then 22 for each title and one full card height, shadow included, for each
        // package.
        int height = 14 * 4;
        for (int g : model->groups())
            height += 22 + model->packageCountOf(g) * card.height();
        const int last = model->rowCount() - 1;
        QCOMPARE(view->visualRect(model->index(last)).bottom() -
                     view->visualRect(model->index(0)).top() + 1,
                 height);

        const QModelIndex package = model->index(audit + 1);
        QCOMPARE(package.data().toString(), QStringLiteral("Package Version: 1.0.6"));
        QCOMPARE(package.data(KAppPackageListModel::JsVersionRole).toString(),
                 QStringLiteral("Jssdk Version: 2.0"));
        QCOMPARE(package.data(KAppPackageListModel::UrlCaptionRole).toString(),
                 QStringLiteral("package url: "));

        // Long addresses are shortened in the middle; the tool tip has them whole.
        const QString full = model->infoAt(audit + 1).fullPkg;
        QCOMPARE(package.data(Qt::ToolTipRole).toString(), full);
        const QString shown = delegate->shownUrl(optionOf(view), package);
        // Whether the address is shortened depends on the font, so either form passes. The last
        // three characters must survive in both, which rules out cutting at the end.
        QVERIFY(shown.contains(QChar(0x2026)) || shown == full);
        QVERIFY(shown.endsWith(full.right(3)));

        // Hover: the pointer over a card paints its shadow and shows a hand; over a title
        // or off the list, neither.
        movePointer(view, rowCentre(view, audit + 1));
        QCOMPARE(view->highlightedRow(), audit + 1);
        QCOMPARE(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
        movePointer(view, rowCentre(view, audit));
        QCOMPARE(view->highlightedRow(), -1);
        movePointer(view, rowCentre(view, audit + 1));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view->viewport(), &leave);
        QCOMPARE(view->highlightedRow(), -1);
        QCOMPARE(view->viewport()->cursor().shape(), Qt::ArrowCursor);
        delete dlg.data();
    }

    // The keyboard goes from package to package over the titles; Enter runs one.
    void keyboard()
    {
        // Uses the view alone, without chooser or service, so the rows are known exactly.
        KAppPackageListView view;
        QList<AppLaunchInfo> infos;
        for (int mode : {7, 1, 1}) {
            AppLaunchInfo info;
            info.runMode = mode;
            // The size is read before the package is added, so the versions run 1.0.0, 1.0.1,
            // 1.0.2.
            info.appVer = QStringLiteral("1.0.%1").arg(infos.size());
            infos << info;
        }
        view.packageModel()->setPackages(infos); // rows: title, 1.0.0, title, 1.0.1, 1.0.2
        view.resize(420, 480);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy run(&view, &KAppPackageListView::runApp);
        view.setCurrentIndex(view.packageModel()->index(1));
        QTest::keyClick(&view, Qt::Key_Down);
        // Down from row 1 passes over the title in row 2.
        QCOMPARE(view.currentIndex().row(), 3);
        QCOMPARE(view.highlightedRow(), 3);
        QTest::keyClick(&view, Qt::Key_Up);
        QCOMPARE(view.currentIndex().row(), 1);
        QTest::keyClick(&view, Qt::Key_End);
        QCOMPARE(view.currentIndex().row(), 4);
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.currentIndex().row(), 1);
        QTest::keyClick(&view, Qt::Key_Up);
        // Above the first card there is only a title, so the current row stays where it is.
        QCOMPARE(view.currentIndex().row(), 1);
        QTest::keyClick(&view, Qt::Key_Down);
        // From row 1, Down leads to row 3, whose package is 1.0.1; Return runs that one.
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(run.size(), 1);
        QCOMPARE(run.first().first().value<AppLaunchInfo>().appVer, QStringLiteral("1.0.1"));
        // A press dragged off a card and released elsewhere picks nothing.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, rowCentre(&view, 1));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, rowCentre(&view, 4));
        QCOMPARE(run.size(), 1);
        // Row 0 is a title, and clicking it must not run anything, so the count stays at 1.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowCentre(&view, 0));
        QCOMPARE(run.size(), 1);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowCentre(&view, 4));
        QCOMPARE(run.size(), 2);
        QCOMPARE(run.last().first().value<AppLaunchInfo>().appVer, QStringLiteral("1.0.2"));
    }

    // Without a mouse and with a screen reader: the chooser opens on its first card,
    // highlighted; arrows and Enter work at once; each card is read with its version,
    // script-interface version, address and group, and every control has a name.
    void chooserForKeyboardAndScreenReader()
    {
        QPointer<KAppPkgChooseDlg> dlg = openChooser(QStringLiteral("app_allmodes"));
        QVERIFY(dlg);
        KAppPackageListView* view = dlg->chooserClient()->packageView();
        KAppPackageListModel* model = view->packageModel();
        QTRY_VERIFY(view->isVisible());
        // The focus check below needs this, because QApplication::focusWidget() only reports a
        // widget of the active window.
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        QCOMPARE(QApplication::focusWidget(), view);
        // Row 0 is the first group's title, so the first card is row 1.
        QCOMPARE(view->currentIndex().row(), 1);
        QCOMPARE(view->highlightedRow(), 1);
        QCOMPARE(accesscheck::problems(dlg), QStringList());

        const int audit = model->titleRowOf(1);
        const AppLaunchInfo info = model->infoAt(audit + 1);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Choose App Package"));
        QCOMPARE(model->index(audit + 1).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Package Version: %1, Jssdk Version: %2, package url: %3, "
                                "Audit Address")
                     .arg(info.appVer, info.jsVer, info.fullPkg));
        // A package that runs from an online address is read with that address.
        const int test = model->titleRowOf(0);
        QVERIFY(model->infoAt(test + 1).fullPkg.isEmpty());
        QVERIFY(model->index(test + 1)
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .contains("package url: " + model->infoAt(test + 1).url + ", Test Address"));
        // Collects the names the list hands to a screen reader, to show that the model's
        // accessible text really arrives there and is not just held by the model.
        QStringList cells;
        for (int i = 0; i < list->childCount(); ++i)
            if (list->child(i)->role() == QAccessible::ListItem)
                cells << list->child(i)->text(QAccessible::Name);
        QVERIFY2(cells.contains(model->index(audit + 1).data(Qt::AccessibleTextRole).toString()),
                 qPrintable(cells.join('\n')));

        // Enter picks the card the keyboard is on (what picking does is tested above:
        // here the chooser is not told).
        QSignalSpy run(view, &KAppPackageListView::runApp);
        // Cuts the view off from the chooser before the key press. Enter then reaches only the
        // spy, and the chooser neither launches anything nor closes.
        disconnect(view, nullptr, dlg->chooserClient(), nullptr);
        QTest::keyClick(view, Qt::Key_Down);
        // The chooser opened on row 1 and the test group has just that one card, so a single Down
        // lands on the first audit package.
        QCOMPARE(view->currentIndex().row(), audit + 1);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(run.size(), 1);
        QCOMPARE(run.first().first().value<AppLaunchInfo>().appVer, info.appVer);
        QTest::keyClick(view, Qt::Key_Escape);
        // Closing deletes the dialog, so the pointer is tested before isVisible is called on it.
        QTRY_VERIFY(!dlg || !dlg->isVisible());
        delete dlg.data();
    }

    // A card shows its version whole in Chinese, at 1x and 1.5x (it was cut after the
    // first digit, "包版本：1.…").
    void versionShownWhole_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("1.5x") << 1.5;
    }
    void versionShownWhole()
    {
        QFETCH(qreal, scale);
        KLiteStyle::setDpiScale(scale);
        // The scale is global to the process. The guard resets it even when a failing check
        // returns early, which keeps the later tests at 1x.
        auto restore = qScopeGuard([] { KLiteStyle::setDpiScale(1); });
        KAppPackageListView view;
        for (const QString& text :
             {QString::fromUtf8("包版本：1.0.7"), QString::fromUtf8("包版本：12.10.3"),
              QStringLiteral("Package Version: 1.0.7")}) {
            // textWidth and fitted must agree: given exactly the measured width the text comes
            // back untouched, given half of it the text must end in an ellipsis. A measurement
            // that is too small would cut the version on the card.
            const int room = KAppPackageDelegate::textWidth(view.font(), text);
            QCOMPARE(KAppPackageDelegate::fitted(view.font(), text, room), text);
            QVERIFY(
                KAppPackageDelegate::fitted(view.font(), text, room / 2).endsWith(QChar(0x2026)));
        }
    }

    // The cards are white in every skin: their texts stay dark when the host goes dark,
    // while the group titles and the message page follow the skin.
    void darkSkin()
    {
        // The skin is changed before the chooser opens, so this part tests how it is built in the
        // dark. The switch back further down tests an open one.
        QVERIFY(KApplication::skin()->setCurSkinName(QStringLiteral("midnight_dark")));
        QPointer<KAppPkgChooseDlg> dlg = openChooser(QStringLiteral("app_allmodes"));
        QVERIFY(dlg);
        KAppPackageListView* view = dlg->chooserClient()->packageView();
        KAppPackageDelegate* delegate = view->packageDelegate();
        QTRY_VERIFY(view->isVisible());
        // Reads the colour the widget really draws its text with. Lightness runs from 0 to 255, so
        // 128 divides dark text from light.
        auto lightness = [](QWidget* w) {
            return w->palette().color(w->foregroundRole()).lightness();
        };
        QVERIFY(KAppPackageDelegate::cardTextColor().lightness() < 128);
        QVERIFY(delegate->titleColor().lightness() > 128);
        QVERIFY(lightness(dlg->chooserClient()->errorLabel()) > 128);
        // As painted: the ground is dark, a card white (the rows laid out first).
        const QRect card = delegate->shadow()->clientRect(
            delegate->cardRect(view->visualRect(view->packageModel()->index(1))));
        QVERIFY(card.isValid());
        const QImage shot = view->viewport()->grab().toImage();
        // A point in the corner, outside the cards, shows the ground. The next check looks 3
        // pixels inside the card, clear of its edge.
        QVERIFY(QColor(shot.pixel(2, 2)).lightness() < 80);
        QCOMPARE(QColor(shot.pixel(card.left() + 3, card.top() + 3)), QColor(Qt::white));

        // And back, with the chooser open.
        QVERIFY(KApplication::skin()->setCurSkinName(QStringLiteral("classic")));
        QTRY_VERIFY(delegate->titleColor().lightness() < 128);
        delete dlg.data();
    }

    // A click on a card that cannot run shows the box and launches nothing.
    void errorBoxes_data()
    {
        QTest::addColumn<QString>("appVer");
        QTest::addColumn<QString>("message");
        QTest::newRow("too new jsver")
            << "1.1.0"
            << "the version of client is lower than this app required, please upgrade client";
        QTest::newRow("full package without md5")
            << "1.0.3"
            << "there is no runnable parameter for app, please check app info(url)";
    }
    void errorBoxes()
    {
        QFETCH(QString, appVer);
        QFETCH(QString, message);
        QPointer<KAppPkgChooseDlg> dlg = openChooser(QStringLiteral("app_allmodes"));
        QVERIFY(dlg);
        QSignalSpy launched(dlg.data(), &KAppPkgChooseDlg::notifyOpenApp);
        KAppPackageListView* view = dlg->chooserClient()->packageView();
        KAppPackageListModel* model = view->packageModel();
        // The card is found by its app version, because its row depends on how the packages were
        // grouped. Title rows are ruled out before infoAt is asked, as they hold no package.
        int target = -1;
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row).data(KAppPackageListModel::KindRole).toInt() ==
                    KAppPackageListModel::PackageRow &&
                model->infoAt(row).appVer == appVer)
                target = row;
        QVERIFY(target >= 0);
        QTRY_VERIFY(view->isVisible());
        BoxSeen seen;
        // Armed before the click, as the box may already be up and running its own event loop
        // while mouseClick is still being handled.
        answerNextBox(&seen);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, target));
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Error"));
        QCOMPARE(seen.text, message);
        QCOMPARE(seen.buttons, QStringList{"Confirm"});
        QCOMPARE(seen.role, 6);
        QVERIFY(seen.iconless);
        // The refusal must come before the signal: nothing may reach a launcher.
        QVERIFY(launched.isEmpty());
        QVERIFY(dlg); // still open
        delete dlg.data();
    }

    // The picked package goes out with the run arguments and the chooser closes.
    void runUrlPackage()
    {
        QPointer<KAppPkgChooseDlg> dlg = openChooser(QStringLiteral("app_url"));
        QVERIFY(dlg);
        QSignalSpy launched(dlg.data(), &KAppPkgChooseDlg::notifyOpenApp);
        KAppPackageListView* view = dlg->chooserClient()->packageView();
        QTRY_VERIFY(view->isVisible());
        // The plug-in's own launcher gets it too: without a workbook it says so.
        BoxSeen seen;
        answerNextBox(&seen);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 1));
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.text,
                 QStringLiteral(
                     "there is no workbook to open the app in, please open a workbook first"));
        // The signal is sent although the plug-in's own launcher cannot open anything here;
        // picking a package and opening it are separate steps.
        QCOMPARE(launched.size(), 1);
        // The package and its arguments are copied out of the spy, so they can be used after the
        // chooser is gone.
        const AppLaunchInfo info = launched.first().at(0).value<AppLaunchInfo>();
        const QVariantMap args = launched.first().at(1).toMap();
        QCOMPARE(args.value("appRunMode"), QVariant(1));
        QCOMPARE(args.value("appid").toString(), QStringLiteral("app_url"));
        QTRY_VERIFY(!dlg); // closed and deleted

        QUrl opened;
        // Launches the same package and arguments again with a launcher whose opener only records
        // the address. This shows what would have been opened, which the box above prevented.
        QCOMPARE(launch(info, &opened, false, args), KAppLauncher::Opened);
        QCOMPARE(opened.path(), QStringLiteral("/apps/url/index.html"));
        QCOMPARE(opened.host(), QStringLiteral("127.0.0.1"));
        const QUrlQuery query(opened);
        QCOMPARE(query.queryItemValue("appRunMode"), QStringLiteral("1"));
        QCOMPARE(query.queryItemValue("appid"), QStringLiteral("app_url"));
    }

    void runArgsInQuery()
    {
        // The note holds characters that divide up an address. Left unencoded, "&" would start
        // another argument and "#" would move the rest into the fragment. The argument already in
        // the address must survive as well.
        const QUrl url = KAppLauncher::addressWithRunArgs(
            QUrl("https://a.invalid/p?x=1"), {{"appRunMode", 1}, {"note", "a&b=c #d"}});
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue("x"), QStringLiteral("1"));
        QCOMPARE(query.queryItemValue("note", QUrl::FullyDecoded), QStringLiteral("a&b=c #d"));
        QCOMPARE(query.queryItemValue("appRunMode"), QStringLiteral("1"));
        QVERIFY(url.fragment().isEmpty());
    }

    // Full packages: only a download whose MD5 matches (in any case) and whose entries
    // stay in their folder is opened.
    void fullPackage_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("right md5, capitals") << "app_full" << int(KAppLauncher::Opened) << "";
        QTest::newRow("wrong md5")
            << "app_damaged" << int(KAppLauncher::ChecksumMismatch)
            << "the app package does not match its checksum and was not opened";
        QTest::newRow("climbing entry")
            << "app_evil" << int(KAppLauncher::UnsafeEntry)
            << "the app package holds a file outside its folder and was not opened";
        QTest::newRow("not a zip") << "app_notzip" << int(KAppLauncher::NotAPackage)
                                   << "the app package is damaged and was not opened";
    }
    void fullPackage()
    {
        QFETCH(QString, appId);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        const AppLaunchInfo info = firstPackage(appId);
        QVERIFY(!info.fullPkg.isEmpty());
        QVERIFY(info.url.isEmpty());
        BoxSeen seen;
        // Only rows that expect a message prepare for a box; a successful launch shows none.
        if (!message.isEmpty())
            answerNextBox(&seen);
        QUrl opened;
        // Messages are switched on here, unlike in the helper's default, so that the wording of
        // each refusal can be checked.
        QCOMPARE(int(launch(info, &opened, true)), outcome);
        const QDir folder(KAppLauncher::cacheFolder());
        if (outcome == KAppLauncher::Opened) {
            // Opened at the index of its unpacked folder (the browser serves that folder
            // under an origin of its own).
            const QString unpacked = folder.absoluteFilePath(info.md5.trimmed().toLower());
            // The run arguments were added as a query, so it is taken off before the comparison.
            QCOMPARE(opened.adjusted(QUrl::RemoveQuery), KAppLauncher::packageAddress(unpacked));
            QVERIFY(QFile::exists(unpacked + "/index.html"));
            QVERIFY(QFile::exists(unpacked + "/js/app.js"));
            QCOMPARE(QUrlQuery(opened).queryItemValue("appRunMode"), QStringLiteral("1"));
        } else {
            QVERIFY(opened.isEmpty());
            QTRY_VERIFY(seen.shown);
            QCOMPARE(seen.title, QStringLiteral("Error"));
            QCOMPARE(seen.text, message);
            QCOMPARE(seen.buttons, QStringList{"Confirm"});
        }
        // Nothing climbed out, and no download is left behind.
        QVERIFY(!QFile::exists(folder.absoluteFilePath("../evil")));
        QVERIFY(!QFile::exists(folder.absoluteFilePath("evil")));
        // Holds for both outcomes: the downloaded archive is removed after success as well as
        // after a refusal.
        QVERIFY(folder.entryList({"*.zip"}, QDir::Files).isEmpty());
    }

    void downloadFaults_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("status");
        QTest::newRow("cut short") << true << 0;
        QTest::newRow("server error") << false << 404;
        QTest::newRow("damaged in transit") << false << 0;
    }
    void downloadFaults()
    {
        QFETCH(bool, drop);
        QFETCH(int, status);
        // Read before the fault is added. The fault covers only the download path, so the failure
        // belongs to the launcher and not to the list.
        const AppLaunchInfo info = firstPackage(QStringLiteral("app_full"));
        QVERIFY(!info.fullPkg.isEmpty());
        ServiceSim::Fault f;
        f.path = "/cdn/apps/*";
        f.drop = drop;
        f.status = status;
        // True only in the third row, which has neither a drop nor a status: the download then
        // completes, but with other bytes.
        f.damage = !drop && status == 0; // the bytes change on the way
        const int id = sim->addFault(f);
        QUrl opened;
        const KAppLauncher::Outcome got = launch(info, &opened);
        sim->removeFault(id);
        if (f.damage)
            QCOMPARE(got, KAppLauncher::ChecksumMismatch);
        else
            QVERIFY(got == KAppLauncher::DownloadFailed || got == KAppLauncher::ChecksumMismatch);
        QVERIFY(opened.isEmpty());
    }

    void unpackRefusesBadNames_data()
    {
        // The climbing names go one level higher than they went down: "a/b/../../../x" enters two
        // folders and leaves three, and the backslash form enters one and leaves two.
        QTest::addColumn<QString>("entry");
        QTest::newRow("absolute") << "/tmp/abs-entry";
        QTest::newRow("backslash climb") << "a\\..\\..\\x";
        QTest::newRow("drive") << "C:/x";
        QTest::newRow("deep climb") << "a/b/../../../x";
    }
    void unpackRefusesBadNames()
    {
        QFETCH(QString, entry);
        QTemporaryDir dir;
        const QString zipPath = dir.filePath("p.zip");
        {
            QuaZip zip(zipPath);
            QVERIFY(zip.open(QuaZip::mdCreate));
            // The harmless index.html comes first on purpose. It must not be there afterwards, so
            // one bad name refuses the whole package and not just that entry.
            for (const QString& name : {QStringLiteral("index.html"), entry}) {
                QuaZipFile f(&zip);
                QVERIFY(f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
                f.write("x");
                f.close();
            }
            // The archive has to be complete on disk before it is unpacked, so it is closed inside
            // this block.
            zip.close();
        }
        const QString out = dir.filePath("out");
        QCOMPARE(KAppLauncher::unpackPackage(zipPath, out), KAppLauncher::UnsafeEntry);
        QVERIFY(!QFile::exists(out + "/index.html"));
        QVERIFY(!QFile::exists("/tmp/abs-entry"));
    }

    // Packages that inflate far beyond their download, or hold more entries than any app,
    // are refused before anything is written.
    void unpackRefusesBombs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("40 MB of zeros in one entry") << 0;
        QTest::newRow("20 001 entries") << 1;
    }
    void unpackRefusesBombs()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        QList<QPair<QString, QByteArray>> entries{{"index.html", "<title>x</title>"}};
        // 40 << 20 is 41943040 zero bytes, which deflate to a small fraction of that.
        if (kind == 0)
            entries.append({"zeros.bin", QByteArray(40 << 20, '\0')});
        // With index.html this makes 20001 entries. The loop condition includes kind, so nothing
        // is added in the other row.
        for (int i = 0; kind == 1 && i < 20000; ++i)
            entries.append({QStringLiteral("f/%1").arg(i), QByteArray()});
        QVERIFY(writeZip(dir.filePath("p.zip"), entries));
        const QString out = dir.filePath("out");
        QCOMPARE(KAppLauncher::unpackPackage(dir.filePath("p.zip"), out), KAppLauncher::TooLarge);
        // The output folder itself must be absent, which shows that the refusal came before any
        // writing or that nothing of it was left.
        QVERIFY(!QFile::exists(out));
    }

    // Each bound on its own, with bounds small enough to see, and the disk's room.
    void unpackBounds_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("entryBytes");
        QTest::addColumn<qint64>("maxTotal");
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<qint64>("keepFree");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("detail");
        const qint64 mb = 1 << 20;
        const qint64 all = 19 * 100000 + 16; // index.html and 19 scripts
        // The bounds are inclusive: 20 entries with a limit of 20, and 1900016 bytes with a limit
        // of 1900016, still unpack. The next row lowers the byte limit by one and is refused.
        QTest::newRow("at every bound")
            << 20 << 100000 << all << 20 << mb << int(KPackageUnpacker::Unpacked) << "";
        QTest::newRow("one byte too many")
            << 20 << 100000 << all - 1 << 20 << mb << int(KPackageUnpacker::TooLarge)
            << "it unpacks to more than";
        // 20 entries against a limit of 19. The bytes stay far below their limit, so only the
        // count can be the reason.
        QTest::newRow("one entry too many")
            << 20 << 10 << 4 * mb << 19 << mb << int(KPackageUnpacker::TooLarge)
            << "it holds more than 19 files";
        // Asks for 2^60 bytes to stay free, more than a test machine's disk has, so the check
        // fails without filling anything.
        QTest::newRow("no room on the disk") << 2 << 10 << 4 * mb << 20 << (qint64(1) << 60)
                                             << int(KPackageUnpacker::NoRoom) << "MB free";
    }
    void unpackBounds()
    {
        QFETCH(int, entries);
        QFETCH(int, entryBytes);
        QFETCH(qint64, maxTotal);
        QFETCH(int, maxEntries);
        QFETCH(qint64, keepFree);
        QFETCH(int, result);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        QList<QPair<QString, QByteArray>> list{{"index.html", "<title>x</title>"}}; // 16 bytes
        // Starts at 1 because index.html already counts as the first entry.
        for (int i = 1; i < entries; ++i)
            list.append({QStringLiteral("js/%1.js").arg(i), sourceText(entryBytes)});
        QVERIFY(writeZip(dir.filePath("p.zip"), list));
        KUnpackLimits limits;
        limits.maxTotalBytes = maxTotal;
        limits.maxEntries = maxEntries;
        limits.keepFree = keepFree;
        KUnpackProgress progress;
        QString why;
        const QString out = dir.filePath("out");
        QCOMPARE(int(KPackageUnpacker::unpack(dir.filePath("p.zip"), out, limits, &progress, &why)),
                 result);
        // The row that succeeds has an empty detail, which each string contains, so this line
        // passes there without a special case.
        QVERIFY2(why.contains(detail), qPrintable(why));
        if (result == KPackageUnpacker::Unpacked) {
            QCOMPARE(progress.entriesDone.load(), entries);
            // On success the counters must arrive exactly at their totals, since the progress
            // display is drawn from them.
            QCOMPARE(progress.bytesDone.load(), progress.bytesTotal.load());
        } else {
            QVERIFY(!QFile::exists(out));
            // Still zero after a refusal: the limits are tested before the first byte is written.
            QCOMPARE(progress.bytesDone.load(), qint64(0));
        }
    }

    // An entry compressed beyond any real file's ratio: refused whatever its size, but
    // small files of one repeated byte are not held to the ratio.
    void unpackCompressionRatio_data()
    {
        QTest::addColumn<int>("zeros");
        QTest::addColumn<int>("result");
        // Deflate shrinks a run of zeros by up to about 1000 times, so both rows exceed the limit
        // of 200. Only the size differs: 2097152 bytes are refused and 512000 are let through.
        QTest::newRow("2 MB of zeros") << (2 << 20) << int(KPackageUnpacker::TooLarge);
        QTest::newRow("500 KB of zeros") << (500 << 10) << int(KPackageUnpacker::Unpacked);
    }
    void unpackCompressionRatio()
    {
        QFETCH(int, zeros);
        QFETCH(int, result);
        QTemporaryDir dir;
        QVERIFY(writeZip(dir.filePath("p.zip"),
                         {{"index.html", "x"}, {"blank.bin", QByteArray(zeros, '\0')}}));
        QString why;
        // Uses the default limits and passes no progress object, which unpack accepts.
        QCOMPARE(int(KPackageUnpacker::unpack(dir.filePath("p.zip"), dir.filePath("out"),
                                              KUnpackLimits(), nullptr, &why)),
                 result);
        if (result == KPackageUnpacker::TooLarge)
            QVERIFY2(why.contains("blank.bin is compressed more than 200 times"), qPrintable(why));
    }

    // Asked to stop while it writes, the unpacking stops and removes what it wrote.
    void unpackStopsWhenAsked()
    {
        QTemporaryDir dir;
        // 60 MiB take long enough to write that the other thread can ask for the stop in the
        // middle of it.
        QVERIFY(writeZip(dir.filePath("p.zip"),
                         {{"index.html", "x"}, {"big.js", sourceText(60 << 20)}}));
        KUnpackProgress progress;
        std::thread stopper([&progress] {
            // Waits for the first bytes, so that the request arrives during the writing and not
            // before it. The counters and the flag are shared between the two threads, with unpack
            // running in the test's own.
            while (progress.bytesDone.load() == 0)
                std::this_thread::yield();
            progress.cancel = true;
        });
        const QString out = dir.filePath("out");
        const auto result =
            KPackageUnpacker::unpack(dir.filePath("p.zip"), out, KUnpackLimits(), &progress);
        // The thread uses progress through a reference, so it has to end before progress goes out
        // of scope.
        stopper.join();
        QCOMPARE(int(result), int(KPackageUnpacker::Cancelled));
        // Fewer bytes than the total prove that the stop took effect midway and not after the last
        // byte.
        QVERIFY(progress.bytesDone.load() < progress.bytesTotal.load());
        QVERIFY(!QFile::exists(out));
    }

    // The chooser stays open while a full package downloads and unpacks, showing how far
    // it is, and closes once the launch ended.
    void chooserShowsTheLaunch()
    {
        QPointer<KAppPkgChooseDlg> dlg = openChooser(QStringLiteral("app_full"));
        QVERIFY(dlg);
        KAppPackageListView* view = dlg->chooserClient()->packageView();
        QTRY_VERIFY(view->isVisible());
        ServiceSim::Fault slow;
        slow.path = "/cdn/apps/*";
        // Holds the download back for 600 ms, so the look at the progress 100 ms after the click
        // falls within it.
        slow.delayMs = 600;
        const int id = sim->addFault(slow);
        BoxSeen seen;
        answerNextBox(&seen); // no workbook to open it in
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 1));
        QTest::qWait(100);
        QVERIFY(dlg);
        auto* progress = dlg->findChild<KAppLaunchProgress*>();
        QVERIFY(progress);
        QTRY_VERIFY(progress->isVisible());
        QCOMPARE(progress->text(), QStringLiteral("Downloading the app package..."));
        // The progress covers the whole client area, list included.
        QCOMPARE(progress->geometry(), dlg->chooserClient()->rect());
        // The box marks the end of download and unpacking, and the chooser may close only after
        // it. The longer timeout leaves room for the delay.
        QTRY_VERIFY_WITH_TIMEOUT(seen.shown, 10000);
        QTRY_VERIFY(!dlg);
        sim->removeFault(id);
    }

    // Closing the chooser while the package unpacks stops the launch; nothing stays.
    void closingTheChooserStopsTheUnpacking()
    {
        const AppLaunchInfo info = firstPackage(QStringLiteral("app_full"));
        const QDir folder(KAppLauncher::cacheFolder());
        // An earlier test may have unpacked the same package. Without the folder this launch has
        // to unpack again, and the check at the end speaks of this launch alone.
        QDir(folder.absoluteFilePath(info.md5.trimmed().toLower())).removeRecursively();
        auto* host = new QWidget;
        KAppLauncher launcher;
        launcher.setShowMessages(false);
        launcher.setProgressHost(host);
        bool opened = false;
        launcher.setOpener([&](const QUrl&) { return opened = true; });
        QSignalSpy finished(&launcher, &KAppLauncher::finished);
        // Deleting the progress host the moment unpacking starts stands in for the user closing
        // the chooser. The launcher has to notice that its host is gone and cancel.
        connect(&launcher, &KAppLauncher::unpacking, host, [host] { delete host; });
        launcher.onOpenApp(info, {});
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().value<KAppLauncher::Outcome>(), KAppLauncher::Cancelled);
        QVERIFY(!opened);
        // Neither the unpacked folder nor, a little later, the downloaded archive may remain. The
        // archive is polled for, as it may be removed after the signal.
        QVERIFY(!folder.exists(info.md5.trimmed().toLower()));
        QTRY_VERIFY(folder.entryList({"*.zip"}, QDir::Files).isEmpty());
    }

    // A package's address is outside text: its tool tip shows it as it is, never as markup.
    void toolTipsArePlainText()
    {
        KAppPackageListModel model;
        AppLaunchInfo info;
        info.fullPkg = QStringLiteral("https://cdn.test/<b style='font-size:30px'>big</b>.zip");
        model.setPackages({info});
        const QString tip = model.data(model.index(1), Qt::ToolTipRole).toString();
        // Reads the tip back as rich text, the way a tool tip would. Unless the address was
        // escaped, the <b> tag would act as markup and be missing from the plain text.
        QCOMPARE(QTextDocumentFragment::fromHtml(tip).toPlainText(), info.fullPkg);
    }

    // Signing out closes the chooser, whether waiting or showing the list.
    void logoutClosesChooser()
    {
        QPointer<KAppPkgChooseDlg> dlg = openChooser(QStringLiteral("app_url"));
        QVERIFY(dlg);
        signOut();
        // Signing out is enough: the dialog closes and deletes itself, and the test does not
        // delete it.
        QTRY_VERIFY(!dlg);

        // The second half needs a session again, as signOut ended the one from init.
        signIn(QStringLiteral("10001"), QString::fromStdString(sessionId));
        ServiceSim::Fault slow;
        slow.path = "/app/info";
        slow.delayMs = 400;
        const int id = sim->addFault(slow);
        // Opened directly and not through openChooser, which would wait until the loading page is
        // over.
        dlg = opensdk::openAppChooser(QStringLiteral("app_url"), nullptr);
        QVERIFY(dlg);
        // While it waits, the loading page's ring turns.
        QTRY_VERIFY(dlg->chooserClient()->spinner()->isTurning());
        signOut();
        QTRY_VERIFY(!dlg);
        // Longer than the 400 ms delay, so the reply arrives while the test still runs and would
        // show up a use of the deleted dialog.
        QTest::qWait(600); // the late reply finds nobody
        sim->removeFault(id);
    }

    void logoutStopsDownload()
    {
        const AppLaunchInfo info = firstPackage(QStringLiteral("app_full"));
        ServiceSim::Fault slow;
        slow.path = "/cdn/apps/*";
        slow.delayMs = 500;
        const int id = sim->addFault(slow);
        KAppLauncher launcher;
        launcher.setShowMessages(false);
        bool opened = false;
        launcher.setOpener([&](const QUrl&) { return opened = true; });
        QSignalSpy finished(&launcher, &KAppLauncher::finished);
        launcher.onOpenApp(info, {});
        // onOpenApp returns while the download is still under way, so the sign-out below meets a
        // launch in progress.
        QVERIFY(launcher.isBusy());
        signOut();
        // Checked without waiting: the launcher must report the end during signOut itself.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<KAppLauncher::Outcome>(), KAppLauncher::Cancelled);
        // Outlasts the 500 ms delay. The late download must then neither open anything nor send
        // finished a second time, as the last two checks confirm.
        QTest::qWait(700);
        sim->removeFault(id);
        QVERIFY(!opened);
        QCOMPARE(finished.size(), 1);
    }

    // The chooser's and launcher's texts have their Chinese catalogue entries.
    void chineseTexts()
    {
        QTranslator zh;
        QVERIFY(zh.load(QStringLiteral(TMPLHOST_PLUGIN_DIR "/mui/zh_CN/tmplhost.qm")));
        // Each pair is a translation context and its source text. The context is the class that
        // uses the text, so moving a text to another class, or rewording it, needs a new catalogue
        // entry.
        const QList<QPair<const char*, const char*>> texts = {
            {"KAppPkgChooseDlgClient", "Test Address"},
            {"KAppPkgChooseDlgClient", "Other"},
            {"KAppPkgChooseDlgClient", "this app has no validate package"},
            {"KAppPkgChooseDlg", "Error"},
            {"KAppPkgChooseDlg",
             "the version of client is lower than this app required, please upgrade client"},
            {"KAppPackageListModel", "Package Version: "},
            {"KAppLauncher", "the app package does not match its checksum and was not opened"},
            {"KAppLauncher", "the app package holds a file outside its folder and was not opened"},
        };
        // translate gives an empty text when the catalogue has no such entry.
        for (const auto& t : texts)
            QVERIFY2(!zh.translate(t.first, t.second).isEmpty(), t.second);
        QApplication::installTranslator(&zh);
        QCOMPARE(KAppPkgChooseDlgClient::groupTitle(1), QString::fromUtf8("审核地址"));
        QApplication::removeTranslator(&zh);
        // The title is English again once the translator is gone, so groupTitle looks the text up
        // on each call and does not keep the first result.
        QCOMPARE(KAppPkgChooseDlgClient::groupTitle(1), QStringLiteral("Audit Address"));
    }

    void chooserNeedsAnAppId()
    {
        QVERIFY(!opensdk::openAppChooser(QString(), nullptr));
        // An id of nothing but spaces counts as missing, so no dialog is made for it.
        QVERIFY(!opensdk::openAppChooser(QStringLiteral("   "), nullptr));
    }

    // Thousands of packages: all listed, each group holding its share, and no widget made
    // per package (the view paints the few on screen).
    void manyPackages()
    {
        QPointer<KAppPkgChooseDlg> dlg = openChooser(QStringLiteral("app_many"));
        QVERIFY(dlg);
        QCOMPARE(dlg->launchInfos().size(), 2500); // 3000 less the status-2 ones
        KAppPackageListModel* model = dlg->chooserClient()->packageModel();
        int cards = 0;
        for (int g : model->groups())
            cards += model->packageCountOf(g);
        // Adding up the groups shows that each package was placed once: a lost or doubled one
        // would change the sum.
        QCOMPARE(cards, 2500);
        QTRY_VERIFY(dlg->chooserClient()->packageView()->isVisible());
        // With 2500 packages listed, a total below 100 leaves no room for one widget per package.
        QVERIFY2(dlg->findChildren<QWidget*>().size() < 100,
                 qPrintable(QString::number(dlg->findChildren<QWidget*>().size())));
        // The last package can be reached and picked like the first.
        KAppPackageListView* view = dlg->chooserClient()->packageView();
        const QPoint last = rowCentre(view, model->rowCount() - 1);
        // Once scrolled to, the last card must lie in the visible part and be found again from its
        // position, which is what a mouse click depends on.
        QVERIFY(view->viewport()->rect().contains(last));
        QCOMPARE(view->indexAt(last).row(), model->rowCount() - 1);
        delete dlg.data();
    }
};

int main(int argc, char** argv)
{
    // The tests need this application class for its skin, so main is written out here instead of
    // using QTEST_MAIN.
    KxApplication app(argc, argv);
    TestLaunch t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_launch.moc"
