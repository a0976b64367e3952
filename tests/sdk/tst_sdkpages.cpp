// The page authors' kit against what a real page receives (QtWebEngine, the plug-in's
// page object, servicesim in-process):
// - every JSON example of docs/openplatform.md is what a page gets in the situation the
//   case below sets up: the same keys and fixed values; values marked "<type: …>" by
//   their type only;
// - the methods that sdk/openplatform.d.ts declares, and those the reference describes,
//   are the ones the running object offers.

#include "../auth/authtestsupport.h"
#include "../browser/kbrowsertestmain.h"
#include "kanswerpage.h"
#include "kjsbridgepage.h"
#include "kjsextensionfactory.h"

#include "kaccountsdk.h"
#include "kaccountservice.h"
#include "kapplication.h"
#include "kappskin.h"
#include "khostconfig.h"
#include "kmainwindow.h"
#include "kpluginssettings.h"
#include "opensdk/auth/revavavaauthmanager.h"
#include "opensdk/network/revavavanetworkmanager.h"
#include "scripthost/kauthapiimpl.h"
#include "scripthost/kxjstemplatebrowserwidget.h"
#include "servicemanager/kservicemanager.h"
#include "servicesim.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tmplhost;

namespace
{

// Compares what a web page really receives from the OpenPlatform object with the JSON examples and
// method lists of its documentation. initTestCase() reads the examples, starts the simulator,
// signs a user in and loads one page that all cases share. For each row examples() creates a
// situation, runs a script in the page, collects the texts from the page's answers array and walks
// them against the example with difference(). The names it used gather in m_checked, which
// everyExampleChecked() compares with the full list, so that case must stay behind examples(); Qt
// Test runs the slots in the order of declaration.
const char kAppId[] = "AK31415926BDFHJM";

// Gives an empty string when the file can't be opened. Callers notice that through an empty list
// or a failed match.
QString readSource(const char* relative)
{
    QFile f(QStringLiteral(TMPLHOST_SOURCE_DIR "/") + QLatin1String(relative));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The reference's examples: a fenced json block right after "<!-- answer: NAME -->".
QMap<QString, QString> referenceExamples(QStringList* problems)
{
    QMap<QString, QString> examples;
    const QString text = readSource("docs/openplatform.md");
    // The lazy group ends at the first closing fence, so a block does not swallow the next one.
    // The dot has to match line breaks because the JSON spans several lines.
    static const QRegularExpression block(
        QStringLiteral("<!-- answer: ([a-z0-9-]+) -->\\s*\\n```json\\n(.*?)\\n```"),
        QRegularExpression::DotMatchesEverythingOption);
    int read = 0;
    auto it = block.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        ++read;
        // A repeated name is noted as a problem but still inserted, so the later text replaces the
        // earlier one.
        if (examples.contains(m.captured(1)))
            problems->append(QStringLiteral("example %1 twice").arg(m.captured(1)));
        examples.insert(m.captured(1), m.captured(2));
    }
    // A marker whose block is not right behind it would go unchecked.
    const int markers = text.count(QStringLiteral("<!-- answer:"));
    if (markers != read)
        problems->append(QStringLiteral("%1 answer markers, but %2 json blocks behind them")
                             .arg(markers)
                             .arg(read));
    return examples;
}

// "<string: device key>" and the like: only the type is fixed.
bool markedType(const QJsonValue& value, QString* type)
{
    static const QRegularExpression mark(
        QStringLiteral("^<(string|number|boolean|object|array): [^<>]+>$"));
    if (!value.isString())
        return false;
    // For "<string: device key>" the type becomes "string". Without a match *type is left as it
    // was, and null can't be marked.
    const auto m = mark.match(value.toString());
    if (m.hasMatch())
        *type = m.captured(1);
    return m.hasMatch();
}

QString typeName(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Null:
        return QStringLiteral("null");
    // Undefined, which is what a missing member or a failed parse gives.
    default:
        return QStringLiteral("undefined");
    }
}

// Empty when `got` matches `expected`, else where and how it differs.
QString difference(const QJsonValue& expected, const QJsonValue& got, const QString& at)
{
    QString type;
    // Markers come first because a marker is itself a string: "<number: seconds>" must accept 5,
    // while the type check below would demand a string.
    if (markedType(expected, &type))
        return typeName(got) == type
                   ? QString()
                   : QStringLiteral("%1: a %2, got %3").arg(at, type, typeName(got));
    if (typeName(expected) != typeName(got))
        return QStringLiteral("%1: a %2, got %3").arg(at, typeName(expected), typeName(got));
    if (expected.isObject()) {
        const QJsonObject e = expected.toObject(), g = got.toObject();
        QStringList ek = e.keys(), gk = g.keys();
        // keys() is sorted, so the order in the text doesn't matter, but a missing or additional
        // key does. Expected {"a":1} against {"a":1,"b":2} gives "answer: keys a, got a,b".
        if (ek != gk)
            return QStringLiteral("%1: keys %2, got %3")
                .arg(at, ek.join(QLatin1Char(',')), gk.join(QLatin1Char(',')));
        for (const QString& k : ek) {
            // The path grows with each level, as in "answer.data[2].code", and the first
            // difference found ends the walk.
            const QString d = difference(e.value(k), g.value(k), at + QLatin1Char('.') + k);
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    if (expected.isArray()) {
        const QJsonArray e = expected.toArray(), g = got.toArray();
        // The example fixes the number of items too, even where the items themselves are marked by
        // type.
        if (e.size() != g.size())
            return QStringLiteral("%1: %2 items, got %3").arg(at).arg(e.size()).arg(g.size());
        for (int i = 0; i < e.size(); ++i) {
            const QString d = difference(e.at(i), g.at(i), QStringLiteral("%1[%2]").arg(at).arg(i));
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    // Simple values must be equal. For the message they are put into an array, because
    // QJsonDocument can't write a bare number or string; 5 is shown as [5].
    return expected == got
               ? QString()
               : QStringLiteral("%1: %2, got %3")
                     .arg(at,
                          QString::fromUtf8(
                              QJsonDocument(QJsonArray{expected}).toJson(QJsonDocument::Compact)),
                          QString::fromUtf8(
                              QJsonDocument(QJsonArray{got}).toJson(QJsonDocument::Compact)));
}

QJsonValue parse(const QString& text, QString* error)
{
    // Wrapped, so that any JSON value parses (QJsonDocument takes objects and arrays only).
    QJsonParseError e{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &e);
    // A size other than one catches text such as "1,2", which is valid inside the brackets but is
    // not one value, and empty text. The error string isn't empty even then, as Qt also has words
    // for no error, so callers can rely on error.isEmpty(). On success *error isn't touched, so it
    // must come in empty.
    if (e.error != QJsonParseError::NoError || doc.array().size() != 1) {
        *error = e.errorString();
        return QJsonValue(QJsonValue::Undefined);
    }
    return doc.array().at(0);
}

// The method names an interface of the d.ts declares: "    Name(" lines inside it.
QStringList declaredMethods(const QString& dts, const QString& interfaceName)
{
    // Relies on the layout of the d.ts: the interface ends at a brace indented by four spaces and
    // its methods are indented by eight. An unknown interface gives an empty list; without a
    // closing brace the rest of the file is taken.
    const int start = dts.indexOf(QStringLiteral("interface %1 {").arg(interfaceName));
    if (start < 0)
        return {};
    const int end = dts.indexOf(QRegularExpression(QStringLiteral("\\n    \\}")), start);
    const QString body = dts.mid(start, end < 0 ? -1 : end - start);
    QStringList names;
    // Lines indented more deeply don't match, so members of nested types are left out. An
    // overloaded method would be listed once per declaration.
    static const QRegularExpression method(QStringLiteral("\\n        ([A-Za-z_]\\w*)\\s*\\("));
    auto it = method.globalMatch(body);
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

kacctoutsdk::KAccount* account()
{
    // May be null, so sessionId() and userId() test it before use.
    return kacctoutsdk::KAccountSdkProxy::instance()->getAccount(QStringLiteral("revavava"));
}

} // namespace

class TestSdkPages : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ServiceSim> m_sim;
    KxMainWindow* m_window = nullptr;
    KServiceManager* m_manager = nullptr;
    // Loaded once and kept for the whole run. Callbacks and variables therefore outlive a case,
    // and each case empties answers before its call.
    KxJsTemplateBrowserWidget* m_page = nullptr;
    QMap<QString, QString> m_examples;
    // Collected while reading and reported in everyExampleChecked(), so a fault in one example
    // doesn't keep the other cases from running.
    QStringList m_exampleProblems;
    // Names of the examples that a row of examples() has asked for.
    QSet<QString> m_checked;

    QWebEnginePage* page() const { return m_page->page(); }

    KxJsTemplateBrowserWidget* loadPage()
    {
        return pagefakes::loadAnswerPage(m_manager, m_window,
                                         m_dir.filePath(QStringLiteral("page.html")));
    }

    QStringList answerTexts(int count, int timeoutMs)
    {
        // A time-out gives just a warning: the list is returned as it is, and the caller's own
        // comparison fails with the details.
        if (!waitForScript(page(), QStringLiteral("answers.length >= %1").arg(count), timeoutMs))
            qWarning("answers missing");
        // A short wait after the last expected answer, so that a surplus one, such as a callback
        // called twice, is in the list as well.
        settle(50);
        QStringList out;
        const QJsonArray list =
            QJsonDocument::fromJson(
                runScript(page(), "JSON.stringify(answers)").toString().toUtf8())
                .array();
        for (const QJsonValue& v : list)
            out << v[QStringLiteral("text")].toString();
        return out;
    }

    QString sessionId() const { return account() ? account()->loginInfo().sessionId : QString(); }
    QString userId() const { return account() ? account()->loginInfo().userId : QString(); }

    // Signs the demo user in through the host's real sign-in against the simulator, and
    // waits until the user's grants are loaded.
    bool signIn(const QString& user, const QString& password)
    {
        KAccountService* service = KAccountService::instance();
        if (!service)
            return false;
        // The spy is made before signIn(), so the signal can't be missed.
        QSignalSpy done(service, &KAccountService::signInFinished);
        service->signIn(user, password, false);
        if (!done.wait(10000) || !done.first().at(0).toBool())
            return false;
        REvavAvaAuthManager* auth = m_manager->authApi()->authManager();
        QElapsedTimer t;
        t.start();
        // The grants arrive after the sign-in has finished. Without this wait a case could find
        // the user not yet authorized and be asked for consent. The wait gives up after ten
        // seconds, and the last line then returns false.
        while (auth->isAuthorized(user, QStringLiteral("scope.userInfo")) != 1 &&
               t.elapsed() < 10000)
            QTest::qWait(10);
        return auth->isAuthorized(user, QStringLiteral("scope.userInfo")) == 1;
    }

    // The session logged in to the data store, with a code the platform issued for it.
    bool dataStoreLogin()
    {
        const std::string session = sessionId().toStdString();
        // Already logged in: nothing is sent and the page's answers stay untouched.
        if (m_sim->dataStoreUser(session) == userId().toStdString())
            return true;
        // The code comes directly from the simulator for this session and app, so this step
        // doesn't depend on GetUserInfoAsync(), which is itself under test.
        const std::string code = m_sim->issueLoginCode(session, kAppId);
        runScript(page(), QStringLiteral("answers = []; OpenPlatform.LoginDataStore('%1', "
                                         "cb('login')); true")
                              .arg(QString::fromStdString(code)));
        answerTexts(1, 10000);
        // The login's own answer is dropped, so it can't be taken for the answer of the case that
        // follows.
        runScript(page(), "answers = []; true");
        // The simulator's record decides, not the text the page got.
        return m_sim->dataStoreUser(session) == userId().toStdString();
    }

    // The user signed in with a session logged in to the data store.
    bool standardState(const QString& user = QStringLiteral("10001"))
    {
        // Signs in just when the user differs or there is no session. That brings back a normal
        // state after the rows that sign out, sign in locally or use user 10002, and costs nothing
        // after the others. Grants are not checked here, so a row that changes them must restore
        // them itself.
        if (userId() != user || sessionId().isEmpty()) {
            const QString password = user == QLatin1String("10001") ? QStringLiteral("demo10001")
                                                                    : QStringLiteral("demo10002");
            if (!signIn(user, password))
                return false;
        }
        return dataStoreLogin();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_examples = referenceExamples(&m_exampleProblems);
        // The simulator, its credentials given to the host and its origin as the host's
        // domains.
        m_sim = authtest::startSim();
        QVERIFY(m_sim);
        const QString base = QString::fromStdString(m_sim->baseUrl());
        KHostConfig::setValue("sheetapp.ini", "installation/version", "12.1.0.1");
        {
            KPluginsSettings settings;
            // Written before the service manager is made, and the settings object is gone by then
            // too.
            settings.setValue("tmplhostopts/datastore_url", base);
        }
        // Both users need this grant before they sign in: signIn() waits for scope.userInfo and
        // would otherwise run into its time limit.
        m_sim->setGrants("10001", kAppId, {"scope.userInfo"});
        m_sim->setGrants("10002", kAppId, {"scope.userInfo"});

        // Installed before the window and its page are created.
        KxApplication::setJsExtentionFactory(KJsExtentionFactory::instance());
        m_manager = KServiceManager::instance();
        m_window = KxApplication::instance()->createMainWindow();
        QVERIFY(m_window);
        m_page = loadPage();
        QVERIFY(m_page);
        // Fails here, once, if sign-in or data-store login doesn't work, instead of in each row
        // later.
        QVERIFY(standardState());
    }
    void cleanupTestCase()
    {
        // The page and window go first, while the simulator still answers any request they have
        // open.
        pagefakes::closeAnswerPage(m_page, m_window);
        m_sim->stop();
    }

    // The d.ts and the reference name exactly the methods a page's object has.
    void methodNames()
    {
        const QStringList offered =
            QJsonDocument::fromJson(
                runScript(page(), "JSON.stringify(Object.getOwnPropertyNames(OpenPlatform))")
                    .toString()
                    .toUtf8())
                .toVariant()
                .toStringList();
        QVERIFY(!offered.isEmpty());
        QStringList declared =
            declaredMethods(readSource("sdk/openplatform.d.ts"), QStringLiteral("OpenPlatformApi"));
        // The sorted copy serves the two set-like comparisons; offered keeps the object's order
        // for the last one. Duplicates count, so a method described twice fails.
        QStringList sortedOffered = offered;
        sortedOffered.sort();
        declared.sort();
        QCOMPARE(declared, sortedOffered);

        const QString reference = readSource("docs/openplatform.md");
        QStringList described;
        // Takes each third-level heading that consists of a single word. Such a heading for
        // anything but a method would break the comparison.
        auto it = QRegularExpression(QStringLiteral("\\n### (\\w+)\\n")).globalMatch(reference);
        while (it.hasNext())
            described << it.next().captured(1);
        described.sort();
        QCOMPARE(described, sortedOffered);

        // The reference's list of Object.keys(OpenPlatform), in the object's order.
        const auto listed =
            QRegularExpression(QStringLiteral("lists the fifteen:\\n\\n```js\\n(\\[.*?\\])\\n```"),
                               QRegularExpression::DotMatchesEverythingOption)
                .match(reference);
        QVERIFY2(listed.hasMatch(), "the reference's Object.keys list is missing");
        QCOMPARE(QJsonDocument::fromJson(listed.captured(1).toUtf8()).toVariant().toStringList(),
                 offered);
    }

    // What the reference promises about the object and its answers: frozen, not
    // replaceable, and an answer known at once still comes after the calling code.
    void objectAndAnswerTiming()
    {
        // One expression for both promises: it gives false if the object isn't frozen, "number" if
        // the assignment took effect, and "object" if all is well. The catch allows for an
        // assignment that throws.
        QCOMPARE(runScript(page(), "Object.isFrozen(OpenPlatform) && "
                                   "(function () { try { window.OpenPlatform = 1; } catch (e) {}"
                                   " return typeof OpenPlatform; })()")
                     .toString(),
                 QStringLiteral("object"));
        // The callback records whether the calling code was still running. A synchronous answer
        // would make the length 1 and the text "true"; a later one gives 0 here and "false" below.
        QCOMPARE(runScript(page(), "answers = []; var inside = true;"
                                   "OpenPlatform.GetSystemInfo(function (t) {"
                                   " answers.push({tag: 'a', text: String(inside)}); });"
                                   "inside = false; answers.length")
                     .toInt(),
                 0);
        QCOMPARE(answerTexts(1, 5000), QStringList{QStringLiteral("false")});
    }

    void examples_data()
    {
        QTest::addColumn<QString>("example");
        // The situation examples() prepares beyond the signed-in standard state: a fixed word, or
        // a prefix with an argument as in "skin:classic". Empty means the standard state as it is.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("timeoutMs");

        // Most rows share the limit of ten seconds; the row with the delayed reply passes its own.
        auto row = [](const char* tag, const char* example, const char* setup, const char* call,
                      int timeoutMs = 10000) {
            QTest::newRow(tag) << QString::fromLatin1(example) << QString::fromLatin1(setup)
                               << QString::fromLatin1(call) << timeoutMs;
        };
        row("user info", "userinfo", "", "OpenPlatform.GetUserInfoAsync(cb('a'))");
        // Several rows may use one example: signing out and rejecting the grant must look the same
        // to a page.
        row("user info, signed out", "userinfo-empty", "signed-out",
            "OpenPlatform.GetUserInfoAsync(cb('a'))");
        row("user info, grant rejected", "userinfo-empty", "reject",
            "OpenPlatform.GetUserInfoAsync(cb('a'))");
        row("user info, no session", "userinfo-nocode", "local",
            "OpenPlatform.GetUserInfoAsync(cb('a'))");
        row("system info", "systeminfo", "", "OpenPlatform.GetSystemInfo(cb('a'))");
        // The page is shared, so listeners left by an earlier theme row are taken off first;
        // otherwise one change could add a second answer.
        row("theme to dark", "theme-dark", "skin:midnight_dark",
            "OpenPlatform.OffThemeChange(); OpenPlatform.OnThemeChange(cb('a'))");
        row("theme to light", "theme-light", "skin:classic",
            "OpenPlatform.OffThemeChange(); OpenPlatform.OnThemeChange(cb('a'))");
        row("data store, signed out", "ds-not-granted", "signed-out",
            "OpenPlatform.IsDataStoreLogined(cb('a'))");
        row("data store, grant rejected", "ds-not-granted", "reject",
            "OpenPlatform.SearchDataStore('600000', 'stock', 1, 10, cb('a'))");
        row("error status", "ds-network-error", "fault:status",
            "OpenPlatform.SearchDataStore('600000', 'stock', 1, 10, cb('a'))");
        row("dropped connection", "ds-network-error", "fault:drop",
            "OpenPlatform.SearchDataStore('600000', 'stock', 1, 10, cb('a'))");
        // The simulator holds this reply back for 16.5 seconds, so the wait has to be longer than
        // that.
        row("time-out", "ds-timeout", "fault:delay",
            "OpenPlatform.SearchDataStore('600000', 'stock', 1, 10, cb('a'))", 25000);
        row("not JSON", "ds-invalid-json", "fault:malformed",
            "OpenPlatform.SearchDataStore('600000', 'stock', 1, 10, cb('a'))");
        row("not logged in", "ds-is-login-false", "new-session",
            "OpenPlatform.IsDataStoreLogined(cb('a'))");
        row("logged in", "ds-is-login-true", "", "OpenPlatform.IsDataStoreLogined(cb('a'))");
        // The code is taken from the profile answer inside the page, the way a page author would
        // do it, and just the login's answer is recorded.
        row("login with the profile's code", "ds-login", "new-session",
            "OpenPlatform.GetUserInfoAsync(function (t) {"
            " OpenPlatform.LoginDataStore(JSON.parse(t).login_code, cb('a')); })");
        // The same code is used twice. The first login has an empty callback, so the one recorded
        // answer is that of the second attempt.
        row("login, code used", "ds-login-refused", "",
            "OpenPlatform.GetUserInfoAsync(function (t) { var c = JSON.parse(t).login_code;"
            " OpenPlatform.LoginDataStore(c, function () {"
            " OpenPlatform.LoginDataStore(c, cb('a')); }); })");
        row("functions", "ds-funcs", "", "OpenPlatform.GetDataStoreFuncs('close', cb('a'))");
        row("search", "ds-search", "",
            "OpenPlatform.SearchDataStore('600000', 'stock', 1, 10, cb('a'))");
        row("privileges", "ds-privileges", "",
            "OpenPlatform.GetDataStorePrivilegeInfo('', cb('a'))");
        row("privileges, no data-store login", "ds-not-logged-in", "new-session",
            "OpenPlatform.GetDataStorePrivilegeInfo('', cb('a'))");
        row("values, no data-store login", "ds-not-logged-in", "new-session",
            "OpenPlatform.GetDataStoreFuncsData('stock', '600000.SH', 'close', cb('a'))");
        row("values", "ds-values", "",
            "OpenPlatform.GetDataStoreFuncsData('stock', '600000.SH', 'close,pe_ttm', cb('a'))");
        row("no function", "ds-empty-function", "",
            "OpenPlatform.GetDataStoreFuncsData('stock', '600000.SH', '', cb('a'))");
        row("unknown function", "ds-unknown-function", "",
            "OpenPlatform.GetDataStoreFuncsData('stock', '600000.SH', 'nosuch', cb('a'))");
        row("unknown security", "ds-invalid-param", "",
            "OpenPlatform.GetDataStoreFuncsData('stock', '999999.SH', 'close', cb('a'))");
        // The same call as in the row "values", made by the other user; just the rights differ.
        row("no privilege", "ds-no-privilege", "user:10002",
            "OpenPlatform.GetDataStoreFuncsData('stock', '600000.SH', 'close,pe_ttm', cb('a'))");
        row("values by time", "ds-values-by-time", "",
            "OpenPlatform.GetDataStoreFuncsDataByTime('stock', '600000.SH', 'close', "
            "'2025-03-03', '2025-03-04', cb('a'))");
    }
    void examples()
    {
        QFETCH(QString, example);
        QFETCH(QString, setup);
        QFETCH(QString, call);
        QFETCH(int, timeoutMs);
        QVERIFY2(m_examples.contains(example),
                 qPrintable(QStringLiteral("the reference has no example %1").arg(example)));
        // Entered before the outcome is known, so a failing row isn't reported a second time as an
        // unchecked example.
        m_checked.insert(example);
        QString error;
        const QJsonValue expected = parse(m_examples.value(example), &error);
        QVERIFY2(error.isEmpty(),
                 qPrintable(QStringLiteral("example %1 is not JSON: %2").arg(example, error)));

        // The situation of the case.
        KAccountService* service = KAccountService::instance();
        REvavAvaAuthManager* auth = m_manager->authApi()->authManager();
        // Each row starts from a known state whatever the last one left behind; this comes before
        // the faults are added, so they can't hit the login.
        QVERIFY(standardState(setup == QLatin1String("user:10002") ? QStringLiteral("10002")
                                                                   : QStringLiteral("10001")));
        QString skinAfter;
        // Starts just for the row that needs it; stopping it in the others has no effect.
        QTimer rejecter;
        if (setup == QLatin1String("signed-out")) {
            service->logout();
            // The sign-out takes effect later, so the call must wait until the account is really
            // empty.
            QTRY_VERIFY(userId().isEmpty());
        } else if (setup == QLatin1String("reject")) {
            // Takes back the stored grant, so that the call has to ask the user again.
            auth->setLocalAuth(userId(), QStringLiteral("scope.userInfo"), 0);
            rejecter.setInterval(10);
            // The question is a modal dialog, so the click has to come from a timer that runs
            // while the dialog is open. Every 10 ms it looks for a visible button labelled Reject
            // in the active modal window.
            connect(&rejecter, &QTimer::timeout, this, [] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal || !modal->isVisible())
                    return;
                for (QPushButton* b : modal->findChildren<QPushButton*>())
                    if (b->text() == QLatin1String("Reject") && b->isVisible()) {
                        b->click();
                        // Ends the search right after the click, since the dialog and its buttons
                        // may be going away.
                        return;
                    }
            });
            rejecter.start();
        } else if (setup == QLatin1String("local")) {
            service->signInLocally(QStringLiteral("10001"), QStringLiteral("Lin Yue"));
            // A local sign-in leaves a user id without a session, and the empty session makes
            // standardState() sign in properly for the next row.
            QTRY_VERIFY(sessionId().isEmpty() && userId() == QLatin1String("10001"));
        } else if (setup == QLatin1String("new-session")) {
            QVERIFY(signIn(QStringLiteral("10001"), QStringLiteral("demo10001")));
            // Makes sure that the new session isn't logged in to the data store yet, as that is
            // the point of these rows.
            QVERIFY(m_sim->dataStoreUser(sessionId().toStdString()).empty());
        } else if (setup.startsWith(QLatin1String("fault:"))) {
            ServiceSim::Fault fault;
            fault.path = "/search/v1/qel_search";
            // Skips the six characters of "fault:", so "fault:delay" gives "delay". One field is
            // set for each kind and the others stay at zero or false.
            const QString kind = setup.mid(6);
            fault.status = kind == QLatin1String("status") ? 503 : 0;
            fault.drop = kind == QLatin1String("drop");
            fault.malformed = kind == QLatin1String("malformed");
            fault.delayMs = kind == QLatin1String("delay") ? 16500 : 0;
            m_sim->addFault(fault);
        } else if (setup.startsWith(QLatin1String("skin:"))) {
            skinAfter = setup.mid(5);
            // From the other side, so the change is a real one.
            KApplication::skin()->setCurSkinName(skinAfter == QLatin1String("classic")
                                                     ? QStringLiteral("midnight_dark")
                                                     : QStringLiteral("classic"));
            settle(50);
        }

        // The final "true" shows that the script ran to its end; if the call throws, the result
        // isn't true and the row fails at once.
        QVERIFY(runScript(page(), "answers = []; " + call + "; true").toBool());
        if (!skinAfter.isEmpty()) {
            // Gives the listener time to be registered before the skin changes.
            settle(50);
            KApplication::skin()->setCurSkinName(skinAfter);
        }
        const QStringList texts = answerTexts(1, timeoutMs);
        // From here to the skin reset the shared state is restored, before the comparisons below:
        // a failed one returns at once and would leave the fault, grant or skin to the next row.
        rejecter.stop();
        m_sim->clearFaults();
        if (setup == QLatin1String("reject"))
            auth->setLocalAuth(userId(), QStringLiteral("scope.userInfo"), 1);
        if (!skinAfter.isEmpty())
            KApplication::skin()->setCurSkinName(QStringLiteral("classic"));
        // Zero means that the time ran out, two or more that the callback was called repeatedly.
        QCOMPARE(texts.size(), 1);

        const QJsonValue got = parse(texts.first(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(texts.first()));
        const QString diff = difference(expected, got, QStringLiteral("answer"));
        QVERIFY2(diff.isEmpty(),
                 qPrintable(diff + QStringLiteral("\n  page got: ") + texts.first()));
    }

    // The d.ts's answer types fit the reference's examples (which examples() proved to be
    // what pages get): each example, its marked values made plain values of their type,
    // must be assignable to its type under tsc --strict, extra keys included.
    void examplesFitTheTypings()
    {
        // Maps each example to its type in the d.ts. An example without an entry fails below, so a
        // new one needs a line here.
        const QMap<QString, QString> types = {
            {"userinfo", "UserInfoAnswer"},
            {"userinfo-empty", "UserInfoAnswer"},
            {"userinfo-nocode", "UserInfoAnswer"},
            {"systeminfo", "SystemInfoAnswer"},
            {"theme-dark", "ThemeAnswer"},
            {"theme-light", "ThemeAnswer"},
            {"ds-not-granted", "DataStoreAnswer<OpenPlatformTypes.SearchResult>"},
            {"ds-network-error", "DataStoreAnswer<OpenPlatformTypes.SearchResult>"},
            {"ds-timeout", "DataStoreAnswer<OpenPlatformTypes.SearchResult>"},
            {"ds-invalid-json", "DataStoreAnswer<OpenPlatformTypes.SearchResult>"},
            {"ds-is-login-false", "DataStoreAnswer<OpenPlatformTypes.DataStoreLoginState>"},
            {"ds-is-login-true", "DataStoreAnswer<OpenPlatformTypes.DataStoreLoginState>"},
            {"ds-login", "DataStoreAnswer<OpenPlatformTypes.DataStoreLogin>"},
            {"ds-login-refused", "DataStoreAnswer<OpenPlatformTypes.DataStoreLogin>"},
            {"ds-funcs", "DataStoreAnswer<OpenPlatformTypes.DataFunctionList>"},
            {"ds-search", "DataStoreAnswer<OpenPlatformTypes.SearchResult>"},
            {"ds-privileges", "DataStoreAnswer<OpenPlatformTypes.PrivilegeInfo>"},
            {"ds-not-logged-in", "DataStoreAnswer<OpenPlatformTypes.PrivilegeInfo>"},
            {"ds-values", "DataStoreAnswer<OpenPlatformTypes.FuncsData>"},
            {"ds-empty-function", "DataStoreAnswer<OpenPlatformTypes.FuncsData>"},
            {"ds-unknown-function", "DataStoreAnswer<OpenPlatformTypes.FuncsData>"},
            {"ds-invalid-param", "DataStoreAnswer<OpenPlatformTypes.FuncsData>"},
            {"ds-no-privilege", "DataStoreAnswer<OpenPlatformTypes.FuncsData>"},
            {"ds-values-by-time", "DataStoreAnswer<OpenPlatformTypes.FuncsDataByTime>"},
        };
        const QString tsc = QStringLiteral(TMPLHOST_TSC);
        QVERIFY2(!tsc.isEmpty() && QFileInfo(tsc).isExecutable(),
                 "tsc not found: scripts/install-deps installs Debian's node-typescript");
        // An empty file would pass the type check without having shown anything.
        QVERIFY(!m_examples.isEmpty());
        // Unlike the pattern in markedType(), this one works on the raw text and includes the
        // quotes, so the whole string literal is replaced.
        static const QRegularExpression mark(
            QStringLiteral("\"<(string|number|boolean|object|array): [^<>\"]+>\""));
        QString source = QStringLiteral("/// <reference path=\"%1\" />\n")
                             .arg(QStringLiteral(TMPLHOST_SOURCE_DIR "/sdk/openplatform.d.ts"));
        QStringList untyped;
        for (auto it = m_examples.cbegin(); it != m_examples.cend(); ++it) {
            if (!types.contains(it.key())) {
                untyped << it.key();
                continue;
            }
            QString value = it.value();
            auto m = mark.globalMatch(value);
            QList<QRegularExpressionMatch> marks;
            while (m.hasNext())
                marks.prepend(m.next());
            for (const auto& one : marks) {
                static const QMap<QString, QString> plain = {{"string", "\"\""},
                                                             {"number", "0"},
                                                             {"boolean", "false"},
                                                             {"object", "{}"},
                                                             {"array", "[]"}};
                value.replace(one.capturedStart(), one.capturedLength(),
                              plain.value(one.captured(1)));
            }
            // Each example becomes a typed constant; dashes aren't allowed in names, so ds-login
            // turns into example_ds_login. Assigning a literal directly is what makes the compiler
            // object to surplus keys. All four texts go into one arg() call, so a %1 inside an
            // example isn't filled in.
            source += QStringLiteral("// %1\nconst example_%2: OpenPlatformTypes.%3 = %4;\n")
                          .arg(it.key(), QString(it.key()).replace(u'-', u'_'),
                               types.value(it.key()), value);
        }
        QVERIFY2(untyped.isEmpty(),
                 qPrintable(QStringLiteral("examples without a type: ") + untyped.join(", ")));
        const QString file = m_dir.filePath(QStringLiteral("examples.ts"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(source.toUtf8());
        // Closed before the compiler starts, so that it reads the complete text.
        out.close();
        QProcess run;
        // One stream for both outputs, so the failure message below holds whatever the compiler
        // said, followed by the generated source.
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(tsc, {"--noEmit", "--strict", "--target", "es2017", file});
        QVERIFY(run.waitForFinished(60000));
        const QString said = QString::fromUtf8(run.readAll());
        // The exit code means something just after a normal exit, hence both checks.
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 qPrintable(said + QStringLiteral("\n") + source));
    }

    // Every example of the reference was checked above, and every one was read.
    void everyExampleChecked()
    {
        QVERIFY2(m_exampleProblems.isEmpty(), qPrintable(m_exampleProblems.join("; ")));
        QVERIFY(!m_examples.isEmpty());
        QStringList unchecked;
        // The counterpart to the check at the start of examples(): there each row needs an
        // example, here each example needs a row. All missing names are gathered for one message.
        for (const QString& name : m_examples.keys())
            if (!m_checked.contains(name))
                unchecked << name;
        QVERIFY2(unchecked.isEmpty(),
                 qPrintable(QStringLiteral("examples no case checks: ") + unchecked.join(", ")));
    }
};

// Names KxApplication as the application class, since the cases create their window through its
// instance.
TMPLHOST_BROWSER_TEST_MAIN(TestSdkPages, KxApplication)
#include "tst_sdkpages.moc"
