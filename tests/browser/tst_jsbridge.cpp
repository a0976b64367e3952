// The browser library's bridge on its own: a small test extension is put into real
// pages (QtWebEngine) and called from their scripts.

#include "kbrowsertestmain.h"
#include "kjsbridgepage.h"
#include "kjsextensionfactory.h"
#include "kpageconsole.h"
#include "kpageextension.h"
#include "kunknownimpl.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace
{

// Runs scripts in real pages and checks both directions: what a page's arguments become in the
// host, and what the host's answers become in the page. TestWidget binds a TestTemplate and a
// TestObject to the page's context; TestObject::invoke() copies a call into g_calls and keeps the
// function given to "Later" in g_kept, which the test then calls from outside. These variables are
// shared between tests, so init() and cleanup() reset them. After that cleanup() requires the live
// counts of handlers, callbacks, contexts and templates to be zero, which makes a leaked reference
// fail the test that caused it.
std::atomic<int> g_liveObjects{0};

// What the page passed in one call, copied out of the argument list.
struct Call {
    // The number given as the third argument of addMethod(). It stays 0 in an empty Call, and no
    // method uses 0, so 0 means that nothing arrived.
    int id = 0;
    // The values own their strings and references until clearCalls() frees them. Copying a Call
    // copies just the structs, so a Call taken from g_calls shares its strings and must not be
    // read after the next clearCalls().
    std::vector<VARIANT> args;
};
// In the order of the calls, newest last; tamperedBuiltins() counts back from the end.
std::vector<Call> g_calls;
// Holds one reference, released when a later call replaces it or in cleanup().
IKJsCallback* g_kept = nullptr;        // the last callback "Later" kept
// Runs while the page's script is still waiting for "Later" to return, so a test can answer, or
// delete the widget, in the middle of a call.
std::function<void()> g_duringCall;    // run inside "Later"
// While this is null, recordConsole() just passes messages on.
QStringList* g_consoleLines = nullptr; // the pages' console warnings, while set
QtMessageHandler g_previousHandler = nullptr;

// The engine writes the pages' console to the "js" logging category.
void recordConsole(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Other categories and severities are left out, because argumentSizeLimit() expects exactly
    // one warning and an unrelated message would break that count.
    if (g_consoleLines && type == QtWarningMsg && context.category &&
        qstrcmp(context.category, "js") == 0)
        g_consoleLines->append(text);
    // Passing the message on keeps it in the normal test output.
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

void clearCalls()
{
    // A VARIANT does not free its contents by itself, so strings and interface references are
    // released here before the vector drops them.
    for (Call& c : g_calls)
        for (VARIANT& v : c.args)
            VariantClear(&v);
    g_calls.clear();
}

// The host's reference counting, and a count of the handlers still alive.
template <class Iface, const IID& Iid> class RefCounted : public KUnknownImpl<Iface, Iid>
{
public:
    // Constructions minus destructions: a handler whose last reference is not released leaves the
    // count above zero, and cleanup() reports it.
    RefCounted() { ++g_liveObjects; }
    ~RefCounted() override { --g_liveObjects; }
};

class TestTemplate final
    : public RefCounted<IJSExtentionTemplateHandler, IID_IJSExtentionTemplateHandler>
{
public:
    // The order of these calls is the order in which the page lists the methods, which
    // objectExistsBeforePageScripts() compares. The third argument is the id that invoke()
    // receives.
    HRESULT initTemplate(IKJsMethodTableBuilder* b) override
    {
        b->addMethod(u"Echo", 0, 1)->addParam(KJS_PARAM_VARIANT, 0, KJS_PARAM_VALUE);
        b->addMethod(u"Sync", 0, 2)->addParam(KJS_PARAM_VARIANT, 0, KJS_PARAM_VALUE);
        IKJsMethodEntry* later = b->addMethod(u"Later", 0, 3);
        later->addParam(KJS_PARAM_VARIANT, 0, KJS_PARAM_CALLBACK);
        IKJsMethodEntry* types = b->addMethod(u"Types", 0, 4);
        // Eight declared parameters set the upper bound: declaredArgumentsOnly() passes ten values
        // and gets eight.
        for (int i = 0; i < 8; ++i)
            types->addParam(KJS_PARAM_VARIANT, 0, KJS_PARAM_VALUE);
        // Declares no parameter on purpose; the tests use it to show that its arguments are left
        // undecoded.
        b->addMethod(u"Nothing", 0, 5);
        return S_OK;
    }
};

class TestObject final : public RefCounted<IJSExtentionObjectHandler, IID_IJSExtentionObjectHandler>
{
public:
    // The call is recorded before any reaction to it, so the record is complete even when
    // g_duringCall deletes the widget.
    HRESULT invoke(void*, int32_t id, void*, IKJsArgumentList* args, IKJsResultSink* sink,
                   void*) override
    {
        Call c;
        c.id = id;
        for (int i = 0; i < args->count(); ++i) {
            VARIANT v;
            // VariantCopy() clears its destination first, so the destination must hold a valid
            // empty value and not stack garbage.
            VariantInit(&v);
            // A deep copy: the record stays usable after the call has returned and the argument
            // list is gone.
            VariantCopy(&v, args->at(i));
            c.args.push_back(v);
        }
        g_calls.push_back(c);
        // Sync returns its argument unchanged, so its test is a round trip from page value to
        // VARIANT and back. Without an argument no result is set.
        if (id == 2 && args->count() > 0)
            sink->setResult(args->at(0));
        // Anything but a function leaves the previously kept callback in place.
        if (id == 3 && args->count() > 0 && args->at(0)->vt == VT_UNKNOWN) {
            if (g_kept)
                g_kept->Release();
            // Cleared between the release and the query, so that a query that fails without
            // writing does not leave the released pointer behind.
            g_kept = nullptr;
            args->at(0)->punkVal->QueryInterface(IID_IKJsCallback,
                                                 reinterpret_cast<void**>(&g_kept));
            // Comes after the query because the test lambdas use g_kept at once.
            if (g_duringCall)
                g_duringCall();
        }
        return S_OK;
    }
};

class TestWidget : public KxJsapiBrowserWidget
{
public:
    using KxJsapiBrowserWidget::KxJsapiBrowserWidget;
    // Read when a document is offered, so it has to be set before the load starts.
    bool want = true;
    // Parallel to offeredMain: entry i of both lists describes the same document.
    QList<QUrl> offered;
    QList<bool> offeredMain;
    // Overwritten for each document that gets an object; a test that needs the earlier handle
    // saves it before navigating.
    KJsContextHandle lastContext = nullptr;

protected:
    void onJsObjectWanted(const KxJsFrameInfo& frame, const QUrl& url, bool& wanted) override
    {
        offered << url;
        offeredMain << frame.mainFrame;
        wanted = want;
    }
    // name is an output and becomes the global under which the page finds the object.
    void onJsObjectCreate(const KxJsFrameInfo*, QString& name, KJsContextHandle context) override
    {
        name = QStringLiteral("TestApi");
        lastContext = context;
        // A new pair of handlers for each context. No pointer to them is kept here; cleanup()
        // expects both to be gone once the page is.
        pagefakes::bindExtension(new TestTemplate, new TestObject, context);
    }
};

// Gives a value's text for comparison. Types without a case give an empty string, as an empty
// VT_BSTR does, so a caller that must tell null, undefined and '' apart compares vt as well.
QString variantText(const VARIANT& v)
{
    switch (v.vt) {
    case VT_BSTR:
        // The length comes from the BSTR itself, so a NUL inside the text does not cut it short.
        return QString::fromUtf16(v.bstrVal, int(SysStringLen(v.bstrVal)));
    case VT_I4:
        return QString::number(v.lVal);
    case VT_R8:
        // 17 significant digits are enough to tell two doubles apart, and 1.5 still prints as
        // "1.5". NaN is spelled out because Qt would write it in lower case.
        return std::isnan(v.dblVal) ? QStringLiteral("NaN") : QString::number(v.dblVal, 'g', 17);
    case VT_BOOL:
        // Prints the raw VARIANT_BOOL, so true reads as "-1" and not as "1".
        return QString::number(v.boolVal);
    default:
        return QString();
    }
}

} // namespace

class TestJsBridge : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object. Rows of one test reuse a file name, and writePage()
    // truncates the old contents.
    QTemporaryDir m_dir;

    QString writePage(const QString& name, const QString& body)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("<!doctype html><html><body>%1</body></html>").arg(body).toUtf8());
        return path;
    }

    // A widget showing page; waits until it has loaded.
    TestWidget* open(const QString& path, bool want = true)
    {
        // Created without a parent, so the caller owns it; most tests put it into a QScopedPointer
        // at once.
        auto* w = new TestWidget;
        // Must precede showAndLoad(), during which onJsObjectWanted() reads it.
        w->want = want;
        w->resize(400, 300);
        // A failed load only warns: the widget is still returned, so the result is not null and
        // still has to be deleted.
        if (!pagefakes::showAndLoad(w, path))
            qWarning("page did not load");
        return w;
    }

    // Empty when the page's string expr holds exactly the units of expected, else where
    // it differs. Compared as numbers: a page string with a lone surrogate would not
    // survive the trip back as text.
    static QString unitsDiffer(QWebEnginePage* page, const QString& expr, const QString& expected)
    {
        // Has the page return its string as a list of numbers; a lone 0xD800, for example, comes
        // back as 55296. Both %1 marks receive expr, which is evaluated again for each unit and so
        // must have no side effects.
        const QVariantList units =
            runScript(page,
                      QStringLiteral("Array.from({length: %1.length}, function (_, i) {"
                                     " return %1.charCodeAt(i); })")
                          .arg(expr),
                      20000)
                .toList();
        // Checked first so that the loop can index expected with the same i. A script that failed
        // gives an empty list and shows up here as length 0.
        if (units.size() != expected.size())
            return QStringLiteral("length %1, expected %2").arg(units.size()).arg(expected.size());
        for (int i = 0; i < units.size(); ++i)
            if (units.at(i).toInt() != expected.at(i).unicode())
                return QStringLiteral("unit %1: %2, expected %3")
                    .arg(i)
                    .arg(units.at(i).toInt())
                    .arg(expected.at(i).unicode());
        return QString();
    }

    // Evaluates expr inside a TestApi call: the page's own call, with its values.
    Call callTypes(TestWidget* w, const QString& expr)
    {
        // Without this, a call that never arrives would be mistaken for the one before it.
        clearCalls();
        runScript(w->page(), QStringLiteral("TestApi.Types(%1); true").arg(expr));
        // A dropped call leaves the list empty and yields a Call with id 0.
        return g_calls.empty() ? Call() : g_calls.back();
    }

private slots:
    // Installed once for the whole run; the handler it replaces is kept so that recordConsole()
    // can forward to it.
    void initTestCase() { g_previousHandler = qInstallMessageHandler(recordConsole); }

    void init()
    {
        clearCalls();
        g_duringCall = nullptr;
    }
    void cleanup()
    {
        // The test's own reference goes first, since the callback count below would otherwise
        // include it.
        if (g_kept)
            g_kept->Release();
        g_kept = nullptr;
        // Recorded function arguments hold references as well, so they too must go before the
        // counts are read.
        clearCalls();
        QTest::qWait(20); // queued page deletions
        // The test slot has returned by now and its scoped pointers have deleted their widgets, so
        // anything still counted is a leak.
        QCOMPARE(g_liveObjects.load(), 0);
        QCOMPARE(KJsBridgePage::liveCallbackCount(), 0);
        QCOMPARE(KJsBridgePage::liveContextCount(), 0);
        QCOMPARE(KJsExtentionTemplate::liveCount(), 0);
    }

    void objectExistsBeforePageScripts()
    {
        // The inline script runs while the document is being parsed, so "seen" records whether the
        // object existed then and not merely after the load.
        QScopedPointer<TestWidget> w(
            open(writePage("first.html", "<script>window.seen = typeof TestApi; window.names = "
                                         "Object.keys(TestApi).join();</script>")));
        QCOMPARE(runScript(w->page(), "seen").toString(), QStringLiteral("object"));
        QCOMPARE(runScript(w->page(), "names").toString(),
                 QStringLiteral("Echo,Sync,Later,Types,Nothing"));
        // The page cannot replace the object or its methods.
        QCOMPARE(runScript(w->page(), "TestApi.Echo = 1; window.TestApi = 2; typeof TestApi.Echo")
                     .toString(),
                 QStringLiteral("function"));
    }

    void pageValuesBecomeVariants_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<int>("vt");
        QTest::addColumn<QString>("value");
        QTest::newRow("string") << "'ab\\u00e9\\ud83d\\ude00'" << int(VT_BSTR)
                                << QString::fromUtf8("ab\u00e9\U0001F600");
        QTest::newRow("empty string") << "''" << int(VT_BSTR) << QString();
        QTest::newRow("int") << "42" << int(VT_I4) << "42";
        // The smallest value that still fits VT_I4.
        QTest::newRow("int min") << "-2147483648" << int(VT_I4) << "-2147483648";
        // One above the largest signed 32-bit integer, 2147483647, so it has to travel as a
        // double.
        QTest::newRow("above 32 bits") << "2147483648" << int(VT_R8) << "2147483648";
        QTest::newRow("fraction") << "1.5" << int(VT_R8) << "1.5";
        // JavaScript has one number type and cannot tell 3.0 from 3, so a whole value in range
        // arrives as an integer.
        QTest::newRow("whole double") << "3.0" << int(VT_I4) << "3";
        QTest::newRow("NaN") << "NaN" << int(VT_R8) << "NaN";
        QTest::newRow("true") << "true" << int(VT_BOOL) << "-1";
        QTest::newRow("false") << "false" << int(VT_BOOL) << "0";
        QTest::newRow("null") << "null" << int(VT_NULL) << QString();
        // Kept apart from null, which has its own VARIANT type.
        QTest::newRow("undefined") << "undefined" << int(VT_EMPTY) << QString();
        QTest::newRow("object") << "({a: 1, b: 'x'})" << int(VT_BSTR) << "{\"a\":1,\"b\":\"x\"}";
        QTest::newRow("array") << "[1, 'x', null]" << int(VT_BSTR) << "[1,\"x\",null]";
        // A cycle cannot be written as JSON. The value arrives as VT_EMPTY, and the call itself
        // still goes through with its one argument.
        QTest::newRow("cyclic object")
            << "(function(){var o={}; o.o=o; return o;})()" << int(VT_EMPTY) << QString();
        QTest::newRow("function") << "function(){}" << int(VT_UNKNOWN) << QString();
    }
    void pageValuesBecomeVariants()
    {
        QFETCH(QString, expr);
        QFETCH(int, vt);
        QFETCH(QString, value);
        QScopedPointer<TestWidget> w(open(writePage("types.html", "")));
        const Call c = callTypes(w.data(), expr);
        QCOMPARE(c.id, 4);
        QCOMPARE(int(c.args.size()), 1);
        QCOMPARE(int(c.args[0].vt), vt);
        // An interface pointer has no text to compare; what counts is that it answers to
        // IKJsCallback.
        if (vt == VT_UNKNOWN) {
            IKJsCallback* cb = nullptr;
            QCOMPARE(
                c.args[0].punkVal->QueryInterface(IID_IKJsCallback, reinterpret_cast<void**>(&cb)),
                S_OK);
            // Gives back the reference taken by the query; the recorded argument keeps its own
            // until clearCalls().
            cb->Release();
        } else {
            QCOMPARE(variantText(c.args[0]), value);
        }
    }

    void argumentCountAndOrder()
    {
        QScopedPointer<TestWidget> w(open(writePage("args.html", "")));
        // An empty expression turns into TestApi.Types(), a call with no arguments.
        QCOMPARE(int(callTypes(w.data(), "").args.size()), 0);
        const Call c = callTypes(w.data(), "'a', 2, true");
        // The count follows what the page passed, three here, and is not filled up to the eight
        // declared parameters.
        QCOMPARE(int(c.args.size()), 3);
        QCOMPARE(variantText(c.args[0]), QStringLiteral("a"));
        QCOMPARE(variantText(c.args[1]), QStringLiteral("2"));
        QCOMPARE(int(c.args[2].vt), int(VT_BOOL));
    }

    void immediateResultIsSynchronous_data()
    {
        QTest::addColumn<QString>("expr");
        // Written as "typeof:String(value)", so a number that came back as text would fail even
        // though it prints the same.
        QTest::addColumn<QString>("expected");
        QTest::newRow("boolean") << "true"
                                 << "boolean:true";
        QTest::newRow("false") << "false"
                               << "boolean:false";
        QTest::newRow("int") << "7"
                             << "number:7";
        QTest::newRow("double") << "2.5"
                                << "number:2.5";
        QTest::newRow("string") << "'x\"y'"
                                << "string:x\"y";
        // typeof null is "object" in JavaScript.
        QTest::newRow("null") << "null"
                              << "object:null";
        // Comes back through VT_EMPTY, so an empty result reads as undefined in the page.
        QTest::newRow("none") << "undefined"
                              << "undefined:undefined";
    }
    void immediateResultIsSynchronous()
    {
        QFETCH(QString, expr);
        QFETCH(QString, expected);
        QScopedPointer<TestWidget> w(open(writePage("sync.html", "")));
        // The result is used in the same script that makes the call, so it must be there when Sync
        // returns; a deferred answer would read as "undefined:undefined".
        const QString got =
            runScript(
                w->page(),
                QStringLiteral("var r = TestApi.Sync(%1); typeof r + ':' + String(r)").arg(expr))
                .toString();
        QCOMPARE(got, expected);
    }

    void callbackMayBeCalledAgain()
    {
        QScopedPointer<TestWidget> w(
            open(writePage("cb.html", "<script>window.got = [];</script>")));
        runScript(w->page(), "TestApi.Later(function (t, n) { got.push(t + '/' + n); }); true");
        QVERIFY(g_kept);
        // The same callback answers three times, with the loop index as second argument to make
        // order and losses visible in the joined text.
        for (int i = 0; i < 3; ++i) {
            VARIANT args[2];
            VariantInit(&args[0]);
            VariantInit(&args[1]);
            args[0].vt = VT_BSTR;
            args[0].bstrVal = SysAllocString(u"{\"code\":0}");
            args[1].vt = VT_I4;
            args[1].lVal = i;
            QCOMPARE(g_kept->call(args, 2), S_OK);
            // Frees the string as soon as call() returns, before the test waits for the page. The
            // integer in args[1] owns nothing.
            VariantClear(&args[0]);
        }
        QVERIFY(waitForScript(w->page(), "got.length === 3"));
        QCOMPARE(runScript(w->page(), "got.join()").toString(),
                 QStringLiteral("{\"code\":0}/0,{\"code\":0}/1,{\"code\":0}/2"));
    }

    // Texts reach the page function exactly, whatever they hold: quotes, backslashes,
    // control and line-separator characters, text outside the BMP, a large answer, and
    // lone surrogates (which take the wire-value way, as before).
    void callbackTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The last two units check that neither a byte order mark nor a noncharacter gets dropped
        // or replaced on the way.
        const QString tricky = QStringLiteral("a\"b\\c'd\\'\n\r\t\x01\x1f\x7f</script>") +
                               QChar(0x2028) + QChar(0x2029) + QStringLiteral("é浦😀") +
                               QChar(0xfeff) + QChar(0xffff);
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("tricky") << tricky << tricky;
        QString big;
        // The running number makes the stretches of text differ, so a part that is lost, repeated
        // or swapped is noticed. 3 Mi units need more than one part.
        for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
            big += QStringLiteral("{\"close\":%1,\"name\":\"浦江\\n\"},").arg(i);
        QTest::newRow("3 MB") << big << big;
        // Taken in parts of 2 Mi characters: no part ends inside a surrogate pair.
        QString straddling = big.left(2 * 1024 * 1024 + 16);
        // The first part would end after unit 2097151. That unit and the next are set to the two
        // halves of one emoji, so a cut at the plain limit would split it.
        straddling[2 * 1024 * 1024 - 1] = QChar(0xd83d);
        straddling[2 * 1024 * 1024] = QChar(0xde00);
        QTest::newRow("surrogate pair across a part's end") << straddling << straddling;
        // The engine reads a prompt's reply up to its first NUL: such a text goes another way.
        QString nul = big.left(200 * 1024);
        // Unit 102400 of 204800, so there is much text on both sides of the NUL that must not be
        // lost.
        nul[100 * 1024] = QChar(0);
        QTest::newRow("NUL in a large text") << nul << nul;
        // Here the pair is well formed and stands at the very end of the text.
        QString pairs = big.left(200 * 1024) + QStringLiteral("😀");
        QTest::newRow("large text with surrogate pairs") << pairs << pairs;
        QString loneInLarge = big.left(200 * 1024);
        // A low half with no high half before it, unless the neighbouring text supplied one, and
        // that text holds none.
        loneInLarge[150 * 1024] = QChar(0xdc00);
        QTest::newRow("lone surrogate in a large text") << loneInLarge << loneInLarge;
        // The x keeps the two halves from joining into one valid character.
        const QString lone = QString(QChar(0xd800)) + QStringLiteral("x") + QChar(0xdc00);
        QTest::newRow("lone surrogates") << lone << lone;
    }
    void callbackTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QScopedPointer<TestWidget> w(
            open(writePage("texts.html", "<script>window.got = [];</script>")));
        // Both parameters are pushed by one answer, so a length of 2 means that a single call
        // arrived with both of its arguments.
        runScript(w->page(), "TestApi.Later(function (t, u) { got.push(t, u); }); true");
        QVERIFY(g_kept);
        VARIANT args[2];
        for (VARIANT& v : args) {
            VariantInit(&v);
            v.vt = VT_BSTR;
        }
        // Takes the length explicitly; SysAllocString(), used for the plain texts, would stop at
        // the NUL that one of the rows contains.
        args[0].bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()),
                                            uint32_t(text.size()));
        // Shows that the argument after a large or unusual text still arrives in its place.
        args[1].bstrVal = SysAllocString(u"second");
        QCOMPARE(g_kept->call(args, 2), S_OK);
        for (VARIANT& v : args)
            VariantClear(&v);
        QVERIFY(waitForScript(w->page(), "got.length === 2", 20000));
        QCOMPARE(runScript(w->page(), "got[1]").toString(), QStringLiteral("second"));
        const QString differs = unitsDiffer(w->page(), QStringLiteral("got[0]"), expected);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }

    // The same texts from a caller that hands its QString (IKJsStringCallback).
    void callbackStrings_data() { callbackTexts_data(); }
    void callbackStrings()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QScopedPointer<TestWidget> w(
            open(writePage("inplace.html", "<script>window.got = [];</script>")));
        runScript(w->page(), "TestApi.Later(function (t) { got.push(t); }); true");
        QVERIFY(g_kept);
        IKJsStringCallback* strings = nullptr;
        // A second interface of the same callback object. The query adds a reference, which is
        // released right after the call.
        QCOMPARE(g_kept->QueryInterface(IID_IKJsStringCallback, reinterpret_cast<void**>(&strings)),
                 S_OK);
        QCOMPARE(strings->callWithString(text), S_OK);
        strings->Release();
        // fill() detaches from shared data, so expected, and a QString copy held elsewhere, keep
        // the original characters.
        text.fill(QLatin1Char('z')); // the caller's string changes before the page takes it
        QVERIFY(waitForScript(w->page(), "got.length === 1", 20000));
        const QString differs = unitsDiffer(w->page(), QStringLiteral("got[0]"), expected);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }

    // Large texts reach the page through a key that only the host's dispatching script
    // holds: a page calling the dispatcher itself, with any document and key, takes
    // none of them, and they arrive exactly, in order.
    void largeTextsCannotBeTakenByThePage_data()
    {
        QTest::addColumn<bool>("asString");
        QTest::newRow("VT_BSTR") << false;
        QTest::newRow("QString") << true;
    }
    void largeTextsCannotBeTakenByThePage()
    {
        QFETCH(bool, asString);
        QScopedPointer<TestWidget> w(
            open(writePage("large.html", "<script>window.got = [];</script>")));
        runScript(w->page(), "TestApi.Later(function (t) { got.push(t); }); true");
        QVERIFY(g_kept);
        // Finds the dispatcher by the prefix of its global name and calls it for 8 document
        // numbers and 4 callback ids, 32 calls in all, each with four text entries whose keys are
        // made up. The final typeof name is "string" only if a dispatcher was found.
        const QString forge = QStringLiteral(
            "(function () {"
            " var name = Object.getOwnPropertyNames(window).filter(function (n) {"
            "  return n.indexOf('__kjsDispatch_') === 0; })[0];"
            " for (var d = 0; d < 8; ++d)"
            "  for (var id = 0; id < 4; ++id)"
            "   window[name](d, id, [['t', ''], ['t', '0123456789abcdef'], ['t', {}],"
            "                        ['t', '0123456789abcdef0123456789abcdef', 1e9]]);"
            " return typeof name; })()");
        QString texts[2];
        for (int k = 0; k < 2; ++k) {
            // k is part of the text, so the second answer cannot be confused with a repeat of the
            // first.
            for (int i = 0; texts[k].size() < 512 * 1024; ++i)
                texts[k] += QStringLiteral("{\"n\":%1,\"k\":%2},").arg(i).arg(k);
            // The page tries before each answer and between them.
            QCOMPARE(runScript(w->page(), forge).toString(), QStringLiteral("string"));
            const int forged = runScript(w->page(), "got.length").toInt();
            // Emptied so that the wait for a length of 1 below counts the host's answer alone.
            runScript(w->page(), "got.length = 0; true");
            QVERIFY(forged > 0); // the forged calls did reach the function, with no text
            if (asString) {
                IKJsStringCallback* strings = nullptr;
                g_kept->QueryInterface(IID_IKJsStringCallback, reinterpret_cast<void**>(&strings));
                QVERIFY(strings);
                QCOMPARE(strings->callWithString(texts[k]), S_OK);
                strings->Release();
            } else {
                VARIANT arg;
                VariantInit(&arg);
                arg.vt = VT_BSTR;
                arg.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(texts[k].utf16()),
                                                uint32_t(texts[k].size()));
                QCOMPARE(g_kept->call(&arg, 1), S_OK);
                VariantClear(&arg);
            }
            QVERIFY(waitForScript(w->page(), "got.length === 1", 20000));
            // Compared as text, unlike in callbackTexts(), because these texts are plain ASCII and
            // survive the trip back.
            QVERIFY(runScript(w->page(), "got[0]", 20000).toString() == texts[k]);
            // The second round starts from an empty list again.
            runScript(w->page(), "got.length = 0; true");
        }
    }

    void answerDuringTheCallRunsAfterTheCaller()
    {
        QScopedPointer<TestWidget> w(
            open(writePage("during.html", "<script>window.order = [];</script>")));
        // Answers twice from inside the page's own call, reusing one VARIANT that is cleared after
        // both.
        g_duringCall = [] {
            VARIANT arg;
            VariantInit(&arg);
            arg.vt = VT_BSTR;
            arg.bstrVal = SysAllocString(u"now");
            g_kept->call(&arg, 1);
            g_kept->call(&arg, 1);
            VariantClear(&arg);
        };
        // 'after' is pushed by the same script that calls Later. Finding it first in the list
        // shows that both answers waited for the caller to finish.
        runScript(w->page(),
                  "TestApi.Later(function (t) { order.push(t); }); order.push('after'); true");
        QVERIFY(waitForScript(w->page(), "order.length === 3"));
        QCOMPARE(runScript(w->page(), "order.join()").toString(), QStringLiteral("after,now,now"));
    }

    // A large string during the page's call also waits for the caller's code.
    void largeStringDuringTheCallRunsAfterTheCaller()
    {
        QScopedPointer<TestWidget> w(
            open(writePage("during2.html", "<script>window.order = [];</script>")));
        // 204800 characters, so this takes the path for large texts.
        const QString large(200 * 1024, QLatin1Char('x'));
        g_duringCall = [&large] {
            IKJsStringCallback* strings = nullptr;
            g_kept->QueryInterface(IID_IKJsStringCallback, reinterpret_cast<void**>(&strings));
            // QVERIFY returns from the lambda only; the page then gets no answer and the wait
            // below fails too.
            QVERIFY(strings);
            strings->callWithString(large);
            strings->Release();
        };
        // The page does the comparison itself and returns a short "204800:true" in place of the
        // text.
        runScript(w->page(), "TestApi.Later(function (t) { order.push(t.length + ':' +"
                             " (t === 'x'.repeat(t.length))); }); order.push('after'); true");
        QVERIFY(waitForScript(w->page(), "order.length === 2", 20000));
        QCOMPARE(runScript(w->page(), "order.join()").toString(),
                 QStringLiteral("after,%1:true").arg(large.size()));
    }

    void lateAnswerNeverReachesTheNextPage()
    {
        QScopedPointer<TestWidget> w(
            open(writePage("one.html", "<script>window.got = [];</script>")));
        runScript(w->page(), "TestApi.Later(function (t) { got.push(t); }); true");
        QVERIFY(g_kept);
        // Set up before setUrl(), so that the signal of the second load is not missed.
        QSignalSpy loaded(w.data(), &KxJsapiBrowserWidget::loadFinished);
        // The second page defines got as well, so an answer that strayed into it would be recorded
        // and counted.
        w->setUrl(writePage("two.html", "<script>window.got = [];</script>"));
        QVERIFY(loaded.wait(15000));
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocString(u"late");
        // S_FALSE is a success code, so SUCCEEDED() could not tell this from a delivered answer;
        // the value is compared exactly.
        QCOMPARE(g_kept->call(&arg, 1), S_FALSE);
        VariantClear(&arg);
        IKJsStringCallback* strings = nullptr;
        g_kept->QueryInterface(IID_IKJsStringCallback, reinterpret_cast<void**>(&strings));
        QVERIFY(strings);
        // The string interface is held to the same rule, here with a large text.
        QCOMPARE(strings->callWithString(QString(100 * 1024, QLatin1Char('y'))), S_FALSE);
        strings->Release();
        // Gives a script that was queued after all the time to run, so that the zero below means
        // something.
        settle();
        QCOMPARE(runScript(w->page(), "got.length").toInt(), 0);
    }

    void callbackOfDestroyedPageDoesNothing()
    {
        // A plain pointer, because the test deletes the widget halfway through.
        auto* w = open(writePage("gone.html", ""));
        runScript(w->page(), "TestApi.Later(function () {}); true");
        QVERIFY(g_kept);
        delete w;
        VARIANT arg;
        VariantInit(&arg);
        // The reference in g_kept keeps the callback object valid after its page is gone; it
        // reports that nothing was delivered. An empty VARIANT needs no clearing.
        QCOMPARE(g_kept->call(&arg, 1), S_FALSE);
    }

    void subFramesAndRefusedDocumentsGetNoObject()
    {
        QScopedPointer<TestWidget> w(open(writePage(
            "frames.html",
            "<iframe id=f srcdoc=\"<script>parent.inner = typeof TestApi;</script>\"></iframe>")));
        // The frame's script reports into the parent's window, and may do so after the outer page
        // has loaded.
        QVERIFY(waitForScript(w->page(), "window.inner !== undefined"));
        QCOMPARE(runScript(w->page(), "inner").toString(), QStringLiteral("undefined"));
        QCOMPARE(runScript(w->page(), "typeof TestApi").toString(), QStringLiteral("object"));
        // The widget is not even asked about the inner frame: nothing but main-frame documents was
        // offered.
        QVERIFY(!w->offeredMain.contains(false));

        QScopedPointer<TestWidget> refused(open(writePage("refused.html", ""), false));
        QCOMPARE(runScript(refused->page(), "typeof TestApi").toString(),
                 QStringLiteral("undefined"));
        // Asked once, refused once; the page then simply has no such global.
        QCOMPARE(refused->offered.size(), 1);
    }

    void staleContextHandleIsRefused()
    {
        QScopedPointer<TestWidget> w(open(writePage("ctx1.html", "")));
        // Saved before the navigation, which replaces lastContext with the handle of the second
        // document.
        KJsContextHandle old = w->lastContext;
        QVERIFY(old);
        QSignalSpy loaded(w.data(), &KxJsapiBrowserWidget::loadFinished);
        w->setUrl(writePage("ctx2.html", ""));
        QVERIFY(loaded.wait(15000));
        QVERIFY(w->lastContext);
        auto* handler = new TestTemplate;
        IKJsExtentionTemplate* tpl = nullptr;
        QCOMPARE(KJsExtentionFactory::instance()->createTemplate(handler, &tpl), S_OK);
        auto* object = new TestObject;
        // The new context may happen to receive the same handle value. The old value then names a
        // live context, and a refusal cannot be expected.
        if (old != w->lastContext)
            QCOMPARE(tpl->bindObject(object, old), E_INVALIDARG);
        // Nothing was bound, so the test still holds these references and releases them itself.
        object->Release();
        tpl->Release();
        handler->Release();
    }

    // Arguments up to 1 MiB of text in all cross whole; beyond, the call is dropped with
    // a warning on the page's console before the host decodes anything.
    void argumentSizeLimit_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<bool>("arrives");
        // One string crosses as ["s","…"]: 7 characters around it, 2 for the list.
        QTest::newRow("one string at the limit") << "'x'.repeat(1048576 - 10)" << true;
        // The opening [["s"," is seven characters and the closing "]] three, so 1048567 characters
        // of text make 1048577, one over 1 MiB.
        QTest::newRow("one string over the limit") << "'x'.repeat(1048576 - 9)" << false;
        // A newline is written as two characters: 2 × 524283 + 10 is exactly 1048576.
        QTest::newRow("escapes count") << "'\\n'.repeat(524283)" << true;
        // 2 × 524284 + 10 is 1048578, two over, although the text itself has only about half as
        // many characters.
        QTest::newRow("escapes over") << "'\\n'.repeat(524284)" << false;
        // The limit covers the arguments together: the two texts alone fill 1 MiB, and the
        // wrapping pushes them over.
        QTest::newRow("two halves over") << "'x'.repeat(524288), 'y'.repeat(524288)" << false;
        // Eight references to one page string, about 400 Mi characters if they were all written
        // out.
        QTest::newRow("eight huge strings") << "s50, s50, s50, s50, s50, s50, s50, s50" << false;
        QTest::newRow("an object over") << "{a: 'x'.repeat(1048576)}" << false;
    }
    void argumentSizeLimit()
    {
        QFETCH(QString, args);
        QFETCH(bool, arrives);
        QScopedPointer<TestWidget> w(open(writePage("big.html", "")));
        // Built inside the page, so the long string does not have to travel there with each
        // script.
        runScript(w->page(), "window.s50 = 'x'.repeat(50 * 1024 * 1024); true");
        QStringList warnings;
        g_consoleLines = &warnings;
        const Call c = callTypes(w.data(), args);
        // The console message can reach the host after the script's result, so the refused rows
        // wait for it. For the others the condition is true at once.
        QTRY_VERIFY(arrives || !warnings.isEmpty());
        g_consoleLines = nullptr;
        // c.id is 4 for a call to Types and 0 when none was recorded.
        QCOMPARE(c.id == 4, arrives);
        if (arrives) {
            QCOMPARE(int(c.args[0].vt), int(VT_BSTR));
            // The shorter of the two accepted texts has 524283 characters, so this bound catches a
            // text that was cut.
            QVERIFY(SysStringLen(c.args[0].bstrVal) > 500000u);
            QVERIFY(warnings.isEmpty());
        } else {
            // One warning for the whole call, however many arguments were too large.
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.first().contains("Types: the call was dropped"),
                     qPrintable(warnings.first()));
        }
    }

    // The host holds to the limit itself: text sent under the page's token straight to
    // prompt() (as a page that had the token could) is refused undecoded beyond 1 MiB,
    // and a method without parameters never decodes its text at all.
    void hostRefusesLargeArgumentsUndecoded()
    {
        QScopedPointer<TestWidget> w(open(writePage("raw.html", "")));
        // The token is read back from the injected script, whose last statement passes it as the
        // first of two quoted arguments; the pattern is anchored to that end.
        const QString source = w->page()->scripts().findScript("kjsbridge").sourceCode();
        const QRegularExpression tail("\\('([0-9a-f]+)', '[^']+'\\);$");
        const QRegularExpressionMatch m = tail.match(source);
        QVERIFY(m.hasMatch());
        // Ends just before the method id, which the scripts below append: '4' for Types, '5' for
        // Nothing.
        const QString prefix = m.captured(1) + ":call:1:0:";
        clearCalls();
        const QString over =
            QStringLiteral("prompt('%1' + '4', '[[\"s\",\"' + 'x'.repeat(1048576) + '\"]]')")
                .arg(prefix);
        // These scripts bypass the page's side of the bridge, so the refusal is read from the
        // reply to prompt() and not from the console.
        const QString reply = runScript(w->page(), over).toString();
        QVERIFY2(reply.contains("Types: the call was dropped"), qPrintable(reply.left(200)));
        QVERIFY(g_calls.empty());
        // The same form with a short text does arrive, which shows that the call above was refused
        // for its size and not for its token or layout.
        const QString under = QStringLiteral("prompt('%1' + '4', '[[\"s\",\"abc\"]]')").arg(prefix);
        runScript(w->page(), under);
        QCOMPARE(int(g_calls.size()), 1);
        QCOMPARE(variantText(g_calls.back().args.at(0)), QStringLiteral("abc"));
        // Not even looked at: not JSON, and far beyond the limit.
        clearCalls();
        runScript(w->page(),
                  QStringLiteral("prompt('%1' + '5', '{'.repeat(8 * 1048576)); true").arg(prefix));
        // The method is still invoked once; just its argument text is ignored.
        QCOMPARE(int(g_calls.size()), 1);
        QCOMPARE(g_calls.back().id, 5);
        QVERIFY(g_calls.back().args.empty());
    }

    // A method without parameters decodes no argument, however large; others decode
    // their declared ones only.
    void declaredArgumentsOnly()
    {
        QScopedPointer<TestWidget> w(open(writePage("big2.html", "")));
        clearCalls();
        // The first argument also assigns s, a global that the other two arguments reuse.
        runScript(w->page(), "TestApi.Nothing(s = 'x'.repeat(8 * 1024 * 1024), s, {a: s}); true");
        QCOMPARE(int(g_calls.size()), 1);
        QCOMPARE(g_calls.back().id, 5);
        QCOMPARE(int(g_calls.back().args.size()), 0);
        // Arguments beyond the declared ones are not decoded either.
        const Call c = callTypes(w.data(), "1, 2, 3, 4, 5, 6, 7, 8, 9, 10");
        QCOMPARE(int(c.args.size()), 8);
    }

    // The page's changes to its built-ins before its calls do not break them.
    void tamperedBuiltins()
    {
        // The traps are set by the page's first script and the calls follow in that same script,
        // so the bridge has to work with what it took hold of before the page's code ran.
        QScopedPointer<TestWidget> w(open(
            writePage("tamper.html",
                      "<script>"
                      "window.trapped = '';"
                      "function trap(name) { return { set: function (v) { trapped += name + ' '; },"
                      "  get: function () { trapped += 'get ' + name + ' '; return 'trap'; },"
                      "  configurable: true }; }"
                      "['0', '1', '2', 'length', 'r', 'q', 'w'].forEach(function (k) {"
                      "  Object.defineProperty(Object.prototype, k, trap(k)); });"
                      "Object.defineProperty(Array.prototype, '0', trap('[0]'));"
                      "Object.defineProperty(Array.prototype, '1', trap('[1]'));"
                      "Array.prototype.toJSON = function () { return 'hijacked'; };"
                      "Object.prototype.toJSON = function () { return 'hijacked'; };"
                      "JSON.stringify = function () { return '[]'; };"
                      "JSON.parse = function () { return {}; };"
                      "window.prompt = function () { trapped += 'prompt '; return ''; };"
                      "Reflect.apply = function () { trapped += 'apply '; };"
                      "Function.prototype.apply = Function.prototype.call = function () {"
                      "  trapped += 'call '; };"
                      "String.prototype.toString = function () { return 'hijacked'; };"
                      "console.warn = function () { trapped += 'warn '; };"
                      "window.got = null;"
                      "window.echo = TestApi.Sync('abc');"
                      "window.number = TestApi.Sync(2.5);"
                      "TestApi.Types('a', 7, true, null, undefined, {k: 1}, 1.5);"
                      "TestApi.Later(function (v, n) { window.got = [typeof v, v, n]; });"
                      "</script>")));
        QCOMPARE(runScript(w->page(), "window.echo").toString(), QStringLiteral("abc"));
        QCOMPARE(runScript(w->page(), "window.number").toDouble(), 2.5);
        QCOMPARE(g_calls.size() >= 2u, true);
        // The page calls Sync twice, then Types, then Later, so Types is the last but one.
        const Call types = g_calls.at(g_calls.size() - 2);
        QCOMPARE(types.id, 4);
        QCOMPARE(int(types.args.size()), 7);
        QCOMPARE(variantText(types.args[0]), QStringLiteral("a"));
        QCOMPARE(variantText(types.args[1]), QStringLiteral("7"));
        QCOMPARE(int(types.args[2].vt), int(VT_BOOL));
        QCOMPARE(int(types.args[3].vt), int(VT_NULL));
        QCOMPARE(int(types.args[4].vt), int(VT_EMPTY));
        // The page's own object goes as JSON.stringify makes it, the page's toJSON
        // included: its own choice.
        QCOMPARE(int(types.args[5].vt), int(VT_BSTR));
        QCOMPARE(variantText(types.args[6]), QStringLiteral("1.5"));
        // A callback answered with values still reaches the page's function.
        QVERIFY(g_kept);
        VARIANT answer[2];
        VariantInit(&answer[0]);
        VariantInit(&answer[1]);
        answer[0].vt = VT_BSTR;
        answer[0].bstrVal = SysAllocString(u"late");
        answer[1].vt = VT_I4;
        answer[1].lVal = 42;
        QCOMPARE(g_kept->call(answer, 2), S_OK);
        VariantClear(&answer[0]);
        // got is null until the function has run, which separates "not yet called" from "called
        // with the wrong values".
        QVERIFY(waitForScript(w->page(), "window.got !== null"));
        QCOMPARE(runScript(w->page(), "got[0] + ':' + got[1] + ':' + got[2]").toString(),
                 QStringLiteral("string:late:42"));
        // None of the page's traps ran for the bridge.
        QCOMPARE(runScript(w->page(), "trapped").toString(), QString());
    }

    void widgetDeletedInsideACall()
    {
        // Guarded, because the widget disappears during the test and w must read as null
        // afterwards.
        QPointer<TestWidget> w(open(writePage("close.html", "")));
        // The lambda holds its own QPointer copy and deletes the widget while the page's script is
        // still inside Later.
        g_duringCall = [w] { delete w.data(); };
        QWebEnginePage* page = w->page();
        // Watched separately, since the page may be deleted later than its widget.
        QPointer<QWebEnginePage> pageGuard(page);
        // Not runScript(), which waits for a result that a page deleted during its own call might
        // not deliver.
        page->runJavaScript("TestApi.Later(function () {});");
        QTRY_VERIFY_WITH_TIMEOUT(!w, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!pageGuard, 10000);
    }

    void setUrlTakesPathsAndUrls()
    {
        const QString path = writePage("path.html", "");
        QCOMPARE(KxJsapiBrowserWidget::toUrl(path), QUrl::fromLocalFile(path));
        // Only the conversion is checked; nothing connects to this address.
        QCOMPARE(KxJsapiBrowserWidget::toUrl("http://127.0.0.1:9/x?y=1"),
                 QUrl("http://127.0.0.1:9/x?y=1"));
        QCOMPARE(KxJsapiBrowserWidget::toUrl(""), QUrl());
    }

    // A page's dialogs belong to its window (the application's other windows keep
    // working), show the page's text as text, and from the second in a row offer to stop
    // the page's further dialogs: a page looping alert() holds nobody.
    void pageDialogsBelongToTheirWindow()
    {
        QScopedPointer<TestWidget> w(open(writePage("dialogs.html", "")));
        QSignalSpy lines(KPageConsole::instance(), &KPageConsole::lineLogged);
        struct Seen {
            Qt::WindowModality modality;
            QWidget* window;
            bool offersStop;
            bool plainText;
        };
        QVector<Seen> seen;
        QTimer answer; // runs inside each dialog's own event loop
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&seen] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            auto* stop = dialog->findChild<QCheckBox*>();
            const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
            bool plain = false;
            for (QLabel* label : labels)
                plain = plain || (label->text().contains(QLatin1String("<b>loop</b>")) &&
                                  label->textFormat() == Qt::PlainText);
            seen.push_back({dialog->windowModality(),
                            dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr,
                            stop != nullptr, plain});
            if (stop)
                stop->setChecked(true);
            dialog->accept();
        });
        answer.start();
        w->page()->runJavaScript(
            QStringLiteral("for (var i = 0; i < 50; ++i) alert('<b>loop</b> ' + i);"
                           "window.confirmed = confirm('<b>loop</b> sure?');"
                           "window.answered = prompt('<b>loop</b> name?', 'x'); window.done = 1;"));
        QTRY_VERIFY_WITH_TIMEOUT(runScript(w->page(), "window.done === 1").toBool(), 20000);
        answer.stop();
        QCOMPARE(seen.size(), 2);
        for (const Seen& s : qAsConst(seen)) {
            QCOMPARE(s.modality, Qt::WindowModal);
            QCOMPARE(s.window, w.data());
            QVERIFY(s.plainText);
        }
        QVERIFY(!seen.at(0).offersStop);
        QVERIFY(seen.at(1).offersStop);
        // Stopped: confirm is false, prompt null, and the console says why.
        QCOMPARE(
            runScript(w->page(), "window.confirmed === false && window.answered === null").toBool(),
            true);
        bool said = false;
        for (const QList<QVariant>& line : qAsConst(lines))
            said = said ||
                   line.at(0).toString().contains(QLatin1String("further dialogs are stopped"));
        QVERIFY(said);
        // A new document's dialogs start afresh.
        seen.clear();
        answer.start();
        w->page()->runJavaScript(QStringLiteral("location.reload()"));
        QTest::qWait(300);
        w->page()->runJavaScript(QStringLiteral("alert('again'); window.done = 2;"));
        QTRY_VERIFY_WITH_TIMEOUT(runScript(w->page(), "window.done === 2").toBool(), 20000);
        QCOMPARE(seen.size(), 1);
        QVERIFY(!seen.at(0).offersStop);
    }

    void unplacedWidgetIsShownAtAUsableSize()
    {
        QWidget parent;
        parent.resize(800, 600);
        parent.show();
        // A child of parent that is in no layout, so nobody gives it a place or a size.
        auto* loose = new TestWidget(&parent);
        loose->ensureBrowserCreated();
        auto* placed = new TestWidget;
        auto* layout = new QVBoxLayout(&parent);
        // The layout makes placed a child of parent, which then deletes both widgets at the end of
        // the test.
        layout->addWidget(placed);
        placed->ensureBrowserCreated();
        QTest::qWait(50);
        QVERIFY(loose->isVisible());
        QVERIFY(loose->isWindow());
        // A child widget that was never given a size would be far smaller, 100 by 30 by Qt's
        // default.
        QVERIFY(loose->width() >= 400 && loose->height() >= 300);
        // A widget that its layout has placed stays embedded and does not become a window of its
        // own.
        QVERIFY(!placed->isWindow());
    }

    // The loader may run before its main window is on screen: the page comes up once
    // the window does, over it rather than under it or in its corner.
    void unplacedWidgetWaitsForItsWindow_data()
    {
        QTest::addColumn<bool>("sameTurn");
        QTest::newRow("window shown in the same turn") << true;
        QTest::newRow("window shown later") << false;
    }
    void unplacedWidgetWaitsForItsWindow()
    {
        QFETCH(bool, sameTurn);
        QWidget parent;
        parent.resize(800, 600);
        auto* loose = new TestWidget(&parent);
        QSignalSpy loaded(loose, &KxJsapiBrowserWidget::loadFinished);
        loose->setUrl(QStringLiteral("data:text/html,<title>The page's title</title><p>page</p>"));
        loose->ensureBrowserCreated();
        if (!sameTurn) {
            QTest::qWait(50);
            QVERIFY(!loose->isVisible());
        }
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QTRY_VERIFY(loose->isWindow() && loose->isVisible());
        QVERIFY(loose->width() >= 400 && loose->height() >= 300);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(screen.contains(loose->geometry()));
        // Nobody else holds the window: the page closing it ends the widget.
        QPointer<TestWidget> guard(loose);
        QTRY_COMPARE(loaded.count(), 1);
        // Titled after the page, not after the program.
        QTRY_VERIFY2(loose->windowTitle().startsWith(QLatin1String("The page's title")),
                     qPrintable(loose->windowTitle()));
        loose->page()->runJavaScript(QStringLiteral("document.title = 'Another title'"));
        QTRY_VERIFY(loose->windowTitle().startsWith(QLatin1String("Another title")));
        loose->page()->runJavaScript(QStringLiteral("window.close()"));
        QTRY_VERIFY(guard.isNull());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated meta-object code has to be included
// below by hand.
TMPLHOST_BROWSER_TEST_MAIN(TestJsBridge, QApplication)
#include "tst_jsbridge.moc"
