// The account methods from a real page in the browser engine: "IsLogin" as a boolean,
// "GetSystemInfo", and "GetUserInfoAsync" logged out (empty at once) and after the
// user agreed in the confirm dialog (the profile with a login code of the simulator).

#include "../browser/kbrowsertestmain.h"
#include "authtestsupport.h"
#include "kjsextensionfactory.h"

#include "kapplication.h"
#include "kmainwindow.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "opensdk/network/revavavanetworkmanager.h"
#include "scripthost/kauthapiimpl.h"
#include "scripthost/kxjstemplatebrowserwidget.h"
#include "servicemanager/kservicemanager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace authtest;
using namespace tmplhost;

// Both tests drive a single page that initTestCase loads into a real main window, with the service
// simulator behind it. The page's ask() returns at once and its callback later pushes a text into
// the script array `got`; the C++ side waits for the array to grow and reads an entry through
// answer(). The tests share that page and its script variables and run in the order they are
// declared, logged out first and signed in second, so the second one empties `got` before it
// counts.
class TestAuthPage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ServiceSim> m_sim;
    KxMainWindow* m_window = nullptr;
    KServiceManager* m_manager = nullptr;
    KxJsTemplateBrowserWidget* m_page = nullptr;

    KxJsTemplateBrowserWidget* load(const QString& fileName)
    {
        // loadJsFile reports success as a bool and hands back no widget, so the page is found by
        // difference: a browser widget under the window that was not in this list before the call.
        const auto before = m_window->findChildren<KxJsTemplateBrowserWidget*>();
        bool ok = false;
        QMetaObject::invokeMethod(m_manager, "loadJsFile", Q_RETURN_ARG(bool, ok),
                                  Q_ARG(QString, fileName));
        if (!ok)
            return nullptr;
        for (auto* c : m_window->findChildren<KxJsTemplateBrowserWidget*>()) {
            if (!before.contains(c)) {
                // The spy is connected after loadJsFile has returned, so the wait relies on
                // loadFinished coming from a later turn of the event loop. No signal within 15
                // seconds counts as a failed load.
                if (!QSignalSpy(c, &KxJsapiBrowserWidget::loadFinished).wait(15000))
                    return nullptr;
                return c;
            }
        }
        return nullptr;
    }
    QJsonObject answer(int i)
    {
        // The callback receives its answer as JSON text, which is parsed here. Text that is no
        // JSON object gives an empty object, so a caller's comparison fails instead of reading
        // rubbish.
        const QString text = runScript(m_page->page(), QStringLiteral("got[%1]").arg(i)).toString();
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // These three values are written before the service manager and the page exist, and
        // immediateAnswers expects exactly them back in the text from GetSystemInfo.
        KHostConfig::setValue("sheetapp.ini", "installation/channel", "chan-page");
        KHostConfig::setValue("sheetapp.ini", "installation/version", "12.1.0.7");
        KHostConfig::setValue("sheetapp.ini", "installation/device_key", "dev-page");
        m_sim = startSim();
        QVERIFY(m_sim);
        KxApplication::setJsExtentionFactory(KJsExtentionFactory::instance());
        m_manager = KServiceManager::instance();
        m_window = KxApplication::instance()->createMainWindow();
        QFile f(m_dir.filePath("account.html"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // ask() ends with `return true` so that runScript() has a plain value to check; the result
        // itself comes through the callback.
        f.write("<!doctype html><script>window.got = [];"
                "function ask() { OpenPlatform.GetUserInfoAsync(function (t) { got.push(t); });"
                " return true; }</script>");
        f.close();
        m_page = load(f.fileName());
        QVERIFY(m_page);
    }
    void cleanupTestCase()
    {
        delete m_window; // views go before the application object
        KServiceManager::destroyInstance();
        // Runs the outstanding deleteLater() calls now, after the window and the service manager
        // are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void immediateAnswers()
    {
        signOut();
        QCOMPARE(runScript(m_page->page(), "typeof OpenPlatform.IsLogin()").toString(),
                 QStringLiteral("boolean"));
        QCOMPARE(runScript(m_page->page(), "OpenPlatform.IsLogin()").toBool(), false);
        // `s` starts as null so that the wait below can tell when the callback has run.
        runScript(m_page->page(),
                  "window.s = null; OpenPlatform.GetSystemInfo(function (t) { s = t; }); true");
        QVERIFY(waitForScript(m_page->page(), "s !== null"));
        const QString info = runScript(m_page->page(), "s").toString();
        // Compared as raw text, so the alphabetical order of the keys and the lack of spaces are
        // part of the check. The logged-out answer further down is parsed first, and there the
        // order does not matter.
        QCOMPARE(info, QStringLiteral(R"({"code":0,"data":{"channel":"chan-page",)"
                                      R"("deviceKey":"dev-page","platform":"PC",)"
                                      R"("theme":"light","version":"12.1.0.7"}})"));
        // Logged out: four empty strings, without a request.
        QVERIFY(runScript(m_page->page(), "ask()").toBool());
        QVERIFY(waitForScript(m_page->page(), "got.length === 1"));
        QCOMPARE(answer(0), QJsonDocument::fromJson(R"({"login_code":"","userInfo":)"
                                                    R"({"gender":"","nickname":"","picUrl":""}})")
                                .object());
        QVERIFY(m_sim->requests("/oauthapi/v2/authorize").empty());
    }

    void profileAfterAgree()
    {
        // The simulator must know the session first: the id it returns is what the client side
        // then signs in with.
        const std::string sid = m_sim->signIn("10001", "demo10001");
        signIn("10001", QString::fromStdString(sid), "Lin Yue");
        REvavAvaAuthManager* auth = m_manager->authApi()->authManager();
        // Lets the requests started by the sign-in finish before the page asks for anything.
        QTRY_COMPARE(auth->networkManager()->pendingCount(), 0);
        QCOMPARE(runScript(m_page->page(), "OpenPlatform.IsLogin()").toBool(), true);
        // The logged-out test left one entry in the array; without this the wait for a length of 1
        // would be satisfied by the old answer.
        runScript(m_page->page(), "got = []; true");
        QString shownText;
        // Set up before ask() runs, because the dialog has to be answered while that call is under
        // way: shownText is compared right after it, without a wait.
        whenDialogShows([&](QWidget* dlg) {
            shownText = dlg->windowTitle();
            QVERIFY(clickButton(dlg, QStringLiteral("Agree")));
        });
        QVERIFY(runScript(m_page->page(), "ask()").toBool());
        QCOMPARE(shownText, QStringLiteral("Dadu Verudevoz"));
        QVERIFY(waitForScript(m_page->page(), "got.length === 1"));
        const QJsonObject a = answer(0);
        QCOMPARE(a.value("userInfo").toObject().value("nickname").toString(), QString("Lin Yue"));
        const QString code = a.value("login_code").toString();
        QVERIFY(!code.isEmpty());
        QCOMPARE(auth->isAuthorized("10001", "scope.userInfo"), 1);
        // Asked once: the next call needs no dialog and gets a fresh code.
        QVERIFY(runScript(m_page->page(), "ask()").toBool());
        QVERIFY(waitForScript(m_page->page(), "got.length === 2"));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        const QString second = answer(1).value("login_code").toString();
        QVERIFY(!second.isEmpty() && second != code);
        // The count is read again after settle(): still 2, so neither call has been answered
        // twice.
        settle();
        QCOMPARE(runScript(m_page->page(), "got.length").toInt(), 2);
    }
};

TMPLHOST_BROWSER_TEST_MAIN(TestAuthPage, KxApplication)
#include "tst_authpage.moc"
