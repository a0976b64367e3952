// The page object's host-facing side in-process: COM lifetime, the method table, the
// argument checks of invoke, page callbacks and the theme event API.

#include "core/kpagearguments.h"
#include "kapplication.h"
#include "kappskin.h"
#include "kpagecallfakes.h"
#include "kpluginssettings.h"
#include "kxjsapibrowserwidget.h"
#include "scripthost/kauthapiimpl.h"
#include "scripthost/kcomobject.h"
#include "scripthost/kopenjsapi.h"
#include "scripthost/kopenjsapitemplate.h"
#include "scripthost/kopenurllimiter.h"
#include "scripthost/kthemeeventapiimpl.h"
#include "scripthost/ktrustedorigins.h"

#include <QDesktopServices>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

using namespace pagefakes;
using namespace tmplhost;

namespace
{

// The length is passed explicitly, so a NUL inside the text does not cut it short. The string
// belongs to the returned VARIANT, and whoever holds it last must run VariantClear on it exactly
// once.
VARIANT bstrOf(const QString& s)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.utf16()), uint32_t(s.size()));
    return v;
}
VARIANT i4Of(int32_t n)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}
VARIANT r8Of(double d)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}
// A VARIANT boolean is 16 bits wide with true stored as -1, so a plain C++ true (1) would not be
// the same value.
VARIANT boolOf(bool b)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
// Sets the tag and no payload, which is enough for VT_NULL and VT_EMPTY: the page's null and
// undefined in these tests.
VARIANT typed(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// Stands in for the browser's receiver of return values. The count is kept beside the value
// because an empty value alone could not tell "no result was set" from "an empty result was set".
class Sink final : public IKJsResultSink
{
public:
    void setResult(VARIANT* v) override
    {
        ++count;
        // VariantCopy makes the sink's own copy and clears what it held before, so the value stays
        // readable after the caller has cleared its own.
        VariantCopy(&value, v);
    }
    VARIANT value{};
    int count = 0;
};

struct Recorded {
    QString name;
    int reserved;
    int id;
    QList<QList<int>> params; // type, reserved, kind
};

// Keeps a method table as plain rows so that a test can compare it. The rows hold their own copies
// of the names and stay valid after the template is released. Entries point at the row list inside
// the builder, so the builder must stay where it is while they are in use.
class RecordingBuilder final : public IKJsMethodTableBuilder
{
public:
    class Entry final : public IKJsMethodEntry
    {
    public:
        Entry(QList<Recorded>* r, int i) : rows(r), index(i) {}
        HRESULT addParam(int type, int reserved, int kind) override
        {
            (*rows)[index].params.append({type, reserved, kind});
            return S_OK;
        }
        // The list and an index are kept, not a reference to the row: adding a further method may
        // reallocate the list and would leave such a reference dangling.
        QList<Recorded>* rows;
        int index;
    };
    IKJsMethodEntry* addMethod(const OLECHAR* name, int reserved, int id) override
    {
        rows.append({QString::fromUtf16(name), reserved, id, {}});
        // The row is appended first, so its index is size - 1. The entry lives on the heap because
        // the caller gets a raw pointer to it, which has to survive the growth of the vector.
        entries.emplace_back(new Entry(&rows, rows.size() - 1));
        return entries.back().get();
    }
    QList<Recorded> rows;
    std::vector<std::unique_ptr<Entry>> entries;
};

// Counts its destructions; its last clean-up takes and drops a reference on itself, as
// code run at that point may.
int g_destroyed = 0;
// What AddRef returned during the final clean-up. comObjectLifetime expects 0x80000000, that is,
// one more than a count parked at 0x7FFFFFFF.
ULONG g_countSeenInDestructor = 0;
class SelfTouching : public IJSExtentionTemplateHandler
{
public:
    using Interface = IJSExtentionTemplateHandler;
    static const IID& interfaceId() { return IID_IJSExtentionTemplateHandler; }
    virtual ~SelfTouching() { ++g_destroyed; }
    // AddRef and Release must stay a pair here. With an ordinary count of 0 the pair would go 0,
    // 1, 0 and start the destruction a second time, which g_destroyed would show as 2.
    void finalRelease()
    {
        g_countSeenInDestructor = AddRef();
        Release();
    }
    HRESULT initTemplate(IKJsMethodTableBuilder*) override { return S_OK; }
};

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase, init and cleanup, which it
// calls around them. A slot whose name ends in _data fills the table for the slot of the same
// name, which then runs once per row. Calls reach a page through invoke with a numeric method id,
// the same ids that methodTableIsComplete checks.
class TestOpenJsApi : public QObject
{
    Q_OBJECT

private:
    // Made anew for each test or data row. A test that deletes it early must set it to null, or
    // cleanup would delete it again.
    KThemeEventApiImpl* m_theme = nullptr;
    // Addresses that would have gone to the desktop, in order; recordUrl fills it.
    QList<QUrl> m_opened;

    // Fills in the theme source alone, so tests that need an address to open build their page with
    // an account source instead. The caller gets one reference and must give it back with Release.
    KComObject<KOpenJSApi>* makePage()
    {
        KOpenJSApiSources sources;
        sources.themeEventApi = m_theme;
        return KComObject<KOpenJSApi>::create(sources);
    }
    // Takes over the strings in the values: they are cleared here after the call, so the caller
    // must not clear them too. Callbacks are left alone because unknownOf adds no reference, and
    // clearing one would drop a count the test still holds. S_OK is expected even for a call that
    // is dropped.
    static void call(IJSExtentionObjectHandler* page, int id, std::vector<VARIANT> values,
                     Sink* sink = nullptr)
    {
        CallArgs args(std::move(values));
        Sink local;
        QCOMPARE(page->invoke(nullptr, id, nullptr, &args, sink ? sink : &local, nullptr), S_OK);
        for (VARIANT& v : args.values)
            if (v.vt == VT_BSTR)
                VariantClear(&v);
    }

public slots:
    // Public, since Qt Test would run a private slot as a test. QDesktopServices finds it by its
    // name, so renaming it means changing the string in initTestCase as well.
    void recordUrl(const QUrl& url) { m_opened << url; }

private slots:
    void initTestCase()
    {
        // Nothing a test passes may leave this process.
        for (const char* scheme :
             {"http", "https", "file", "mailto", "ftp", "javascript", "calc", "data"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "recordUrl");
    }
    void init()
    {
        m_theme = new KThemeEventApiImpl(this);
        m_opened.clear();
        // An earlier test may have left the dark skin on. Going back to classic before anything
        // subscribes means the theme tests start from light and see no stray event.
        KApplication::skin()->setCurSkinName(QStringLiteral("classic"));
    }
    void cleanup() { delete m_theme; }

    // Follows the count: 1 from create, 3 after two successful queries, still 3 after the refused
    // one, then 2, 1 and 0 on the way down.
    void comObjectLifetime()
    {
        g_destroyed = 0;
        auto* obj = KComObject<SelfTouching>::create();
        QCOMPARE(obj->refCount(), 1u);
        void* p = nullptr;
        QCOMPARE(obj->QueryInterface(IID_IUnknown, &p), S_OK);
        // COM identity: asking for IUnknown gives the same address as the object's one interface.
        QCOMPARE(p, static_cast<void*>(static_cast<IJSExtentionTemplateHandler*>(obj)));
        QCOMPARE(obj->QueryInterface(IID_IJSExtentionTemplateHandler, &p), S_OK);
        QCOMPARE(obj->refCount(), 3u);
        // A non-null start value shows that a refused query really writes null, and does not just
        // leave the pointer untouched.
        p = reinterpret_cast<void*>(1);
        QCOMPARE(obj->QueryInterface(IID_IJSExtentionObjectHandler, &p), E_NOINTERFACE);
        QCOMPARE(p, nullptr);
        QCOMPARE(obj->Release(), 2u);
        QCOMPARE(obj->Release(), 1u);
        // The object is gone after this line, so the checks below read the globals and not obj.
        QCOMPARE(obj->Release(), 0u);
        // Parked while destroyed: the pair run by the destructor did not free it again.
        QCOMPARE(g_countSeenInDestructor, 0x80000000u);
        QCOMPARE(g_destroyed, 1);
    }

    void methodTableIsComplete()
    {
        auto* tpl = KComObject<KOpenJSApiTemplate>::create();
        RecordingBuilder b;
        QCOMPARE(tpl->initTemplate(&b), S_OK);
        // The template can go before the table is read, as the builder copied what it was given.
        tpl->Release();
        const QStringList names{"GetUserInfoAsync",
                                "IsLogin",
                                "Login",
                                "CreateTaskPane",
                                "OpenWebUrl",
                                "GetSystemInfo",
                                "OnThemeChange",
                                "OffThemeChange",
                                "IsDataStoreLogined",
                                "LoginDataStore",
                                "GetDataStoreFuncs",
                                "SearchDataStore",
                                "GetDataStorePrivilegeInfo",
                                "GetDataStoreFuncsData",
                                "GetDataStoreFuncsDataByTime"};
        // The ids are not consecutive: 5 and 6 are left out, so GetSystemInfo, sixth in the list,
        // has id 7. badCallsDoNothing uses 5, 6 and 17 as ids without a method.
        const QList<int> ids{0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        // Kinds per method: 0 a value, 2 a callback.
        const QList<QList<int>> kinds{{2},    {},           {},
                                      {0},    {0},          {2},
                                      {2},    {},           {2},
                                      {0, 2}, {0, 2},       {0, 0, 0, 0, 2},
                                      {0, 2}, {0, 0, 0, 2}, {0, 0, 0, 0, 0, 2}};
        // Comes before the loop because a failed QCOMPARE leaves the test, which keeps names[i]
        // and ids[i] in range.
        QCOMPARE(b.rows.size(), names.size());
        for (int i = 0; i < b.rows.size(); ++i) {
            QCOMPARE(b.rows[i].name, names[i]);
            QCOMPARE(b.rows[i].id, ids[i]);
            QCOMPARE(b.rows[i].reserved, 0);
            QCOMPARE(b.rows[i].params.size(), kinds[i].size());
            // Type 8 and reserved 0 are the same for values and callbacks, so the kind is what
            // tells them apart. In SearchDataStore, {0, 0, 0, 0, 2} means four values and then the
            // callback.
            for (int k = 0; k < kinds[i].size(); ++k)
                QCOMPARE(b.rows[i].params[k], (QList<int>{8, 0, kinds[i][k]}));
        }
    }

    void textArguments_data()
    {
        // Picks the VARIANT to build: 0 string, 1 integer, 2 double, 3 boolean, 4 function, 5
        // null, 6 undefined. The text column is the expected result, and for kind 0 also the
        // input.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("string") << 0 << true << "https://a.example/x" << 0.0;
        QTest::newRow("int") << 1 << true << "42" << 0.0;
        // Numbers as the page would write them.
        QTest::newRow("double") << 2 << true << "2.5" << 2.5;
        // Above 4294967295, so a detour through a 32-bit integer would lose the value.
        QTest::newRow("beyond 32 bits") << 2 << true << "5000000000" << 5e9;
        // Needs the shortest digits that read back as the same double; a fixed 17 digits would
        // give 0.10000000000000001.
        QTest::newRow("tenth") << 2 << true << "0.1" << 0.1;
        // JavaScript writes negative zero without its sign, while C formatting would give "-0".
        QTest::newRow("negative zero") << 2 << true << "0" << -0.0;
        // JavaScript changes to an exponent at 1e21; below that it writes the digits out, as in
        // the 5000000000 row.
        QTest::newRow("huge") << 2 << true << "1e+21" << 1e21;
        // JavaScript does not pad the exponent, while C formatting would give 1.5e-07.
        QTest::newRow("tiny") << 2 << true << "1.5e-7" << 1.5e-7;
        QTest::newRow("infinity") << 2 << true << "-Infinity"
                                  << -std::numeric_limits<double>::infinity();
        QTest::newRow("bool") << 3 << true << "true" << 0.0;
        QTest::newRow("function") << 4 << false << "" << 0.0;
        QTest::newRow("null") << 5 << false << "" << 0.0;
        QTest::newRow("undefined") << 6 << false << "" << 0.0;
    }
    // For a refused value the return alone is checked; what the output string holds then is left
    // open.
    void textArguments()
    {
        QFETCH(int, kind);
        QFETCH(bool, accepted);
        QFETCH(QString, text);
        QFETCH(double, number);
        RecordingCallback cb;
        VARIANT v = kind == 0   ? bstrOf(text)
                    : kind == 1 ? i4Of(42)
                    : kind == 2 ? r8Of(number)
                    : kind == 3 ? boolOf(true)
                    : kind == 4 ? unknownOf(&cb)
                    : kind == 5 ? typed(VT_NULL)
                                : typed(VT_EMPTY);
        QString got;
        QCOMPARE(readTextArgument(&v, &got), accepted);
        if (accepted)
            QCOMPARE(got, text);
        if (v.vt == VT_BSTR)
            VariantClear(&v);
    }

    void integerArguments_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("expected");
        QTest::newRow("i4") << 1 << "" << 7.0 << 7;
        // The fraction is cut off towards zero: 3.9 gives 3 and -3.9 gives -3, where rounding down
        // would give -4.
        QTest::newRow("r8 truncated") << 2 << "" << 3.9 << 3;
        QTest::newRow("r8 negative") << 2 << "" << -3.9 << -3;
        // A plain cast of NaN to an integer is undefined in C++, so it must be caught before the
        // conversion.
        QTest::newRow("r8 NaN") << 2 << "" << std::nan("") << 0;
        // Out of range is held at the limit: 1e20 becomes 2147483647 and does not wrap.
        QTest::newRow("r8 huge") << 2 << "" << 1e20 << std::numeric_limits<int32_t>::max();
        // Blanks around the number are ignored, but the rest must be a number as a whole: "2x" in
        // the next row gives 0, not 2.
        QTest::newRow("decimal text") << 0 << " 25 " << 0.0 << 25;
        QTest::newRow("not a number") << 0 << "2x" << 0.0 << 0;
        // True counts as no number and gives 0, not 1, although readTextArgument turns the same
        // value into "true".
        QTest::newRow("bool") << 3 << "" << 0.0 << 0;
        QTest::newRow("empty") << 6 << "" << 0.0 << 0;
    }
    void integerArguments()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(int, expected);
        VARIANT v = kind == 0   ? bstrOf(text)
                    : kind == 1 ? i4Of(int32_t(number))
                    : kind == 2 ? r8Of(number)
                    : kind == 3 ? boolOf(true)
                                : typed(VT_EMPTY);
        QCOMPARE(readIntegerArgument(&v), expected);
        // No row here holds a callback, so clearing without a look at the type cannot drop a
        // reference the test does not own.
        VariantClear(&v);
    }

    // A browser that keeps strings as they are gets every answer so, exactly (an embedded
    // NUL, megabytes) and without a reference left behind; others get their VT_BSTR.
    void answersGoAsStringsWhereTheBrowserTakesThem()
    {
        StringCallback cb;
        IKJsCallback* slot = nullptr;
        VARIANT v = unknownOf(&cb);
        storeCallback(slot, &v);
        // Three characters, a, NUL, b: code that looks for a terminator would deliver just "a".
        const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        answerCallback(slot, nul);
        // Grows past 2 * 1024 * 1024 characters; the running number keeps the pieces different, so
        // a lost or repeated piece would show in the comparison.
        QString big;
        for (int i = 0; big.size() < 2 * 1024 * 1024; ++i)
            big += QStringLiteral("{\"close\":%1},").arg(i);
        // The first answer went through a stored slot, this one goes straight to the callback;
        // both must take the string route.
        QCOMPARE(callWithText(&cb, big), S_OK);
        QCOMPARE(cb.routes, (QStringList{"string", "string"}));
        QCOMPARE(cb.texts.value(0), nul);
        QVERIFY(cb.texts.value(1) == big);
        // Back to the test's own reference: the one storeCallback took was given back when the
        // slot was answered.
        QCOMPARE(cb.refs.load(), 1u);

        RecordingCallback plain;
        QCOMPARE(callWithText(&plain, nul), S_OK);
        QCOMPARE(plain.calls, QStringList{nul});
        QCOMPARE(plain.refs.load(), 1u);
    }

    // A slot owns one reference to its callback. Storing takes it, and replacing or answering
    // gives it back. Answering also empties the slot, which is why a second answer finds nobody to
    // call.
    void callbacksAreAnsweredOnce()
    {
        RecordingCallback first, second;
        IKJsCallback* slot = nullptr;
        VARIANT v1 = unknownOf(&first), v2 = unknownOf(&second);
        storeCallback(slot, &v1);
        QCOMPARE(first.refs.load(), 2u);
        storeCallback(slot, &v2); // replaces and releases the first
        QCOMPARE(first.refs.load(), 1u);
        answerCallback(slot, QStringLiteral("{\"code\":0}"));
        QCOMPARE(slot, nullptr);
        QCOMPARE(second.calls, QStringList{"{\"code\":0}"});
        QCOMPARE(second.refs.load(), 1u);
        answerCallback(slot, QStringLiteral("again")); // nothing left to answer
        QCOMPARE(second.calls.size(), 1);

        // A callback whose query is refused must leave the slot empty, not half filled with a
        // pointer that cannot be called.
        RecordingCallback refusing;
        refusing.refuseQuery = true;
        VARIANT v3 = unknownOf(&refusing);
        storeCallback(slot, &v3);
        QCOMPARE(slot, nullptr);
        // Storing does not take over the argument, whether it fits or not, so the test still
        // clears the string itself.
        VARIANT notCallback = bstrOf("f");
        storeCallback(slot, &notCallback);
        QCOMPARE(slot, nullptr);
        VariantClear(&notCallback);
    }

    void badCallsDoNothing_data()
    {
        QTest::addColumn<int>("id");
        // From 0 up, the number of functions passed; -1 stands for a single string argument.
        QTest::addColumn<int>("argc");
        QTest::newRow("OnThemeChange without callback") << 8 << 0;
        QTest::newRow("OnThemeChange with a string") << 8 << -1;
        QTest::newRow("id 5") << 5 << 1;
        QTest::newRow("id 6") << 6 << 1;
        QTest::newRow("id 17") << 17 << 1;
        QTest::newRow("negative id") << -1 << 1;
        // LoginDataStore declares a value and a callback, so one argument is too few whatever its
        // type.
        QTest::newRow("LoginDataStore one argument") << 11 << 1;
        QTest::newRow("GetSystemInfo with a string") << 7 << -1;
        QTest::newRow("OpenWebUrl without argument") << 4 << 0;
        QTest::newRow("OpenWebUrl with a function") << 4 << 1;
    }
    // A bad call is dropped silently: invoke still returns S_OK, as call checks, but no result is
    // set, nobody is subscribed, no reference is kept and no address is opened.
    void badCallsDoNothing()
    {
        QFETCH(int, id);
        QFETCH(int, argc);
        RecordingCallback cb;
        auto* page = makePage();
        std::vector<VARIANT> args;
        if (argc < 0)
            args.push_back(bstrOf("function(){}"));
        for (int i = 0; i < argc; ++i)
            args.push_back(unknownOf(&cb));
        Sink sink;
        // The vector is copied but its string pointer is not duplicated. call frees that string,
        // so args must not be cleared afterwards.
        call(page, id, args, &sink);
        QCOMPARE(sink.count, 0);
        QCOMPARE(m_theme->subscriberCount(), 0);
        QCOMPARE(cb.refs.load(), 1u); // nothing kept
        QVERIFY(m_opened.isEmpty());
        page->Release();
    }

    // Like a browser's pop-up blocker: 3 opens within any 10 s, the rest dropped.
    void openWebUrlLimit_data()
    {
        QTest::addColumn<QList<qint64>>("times"); // ms
        QTest::addColumn<QList<bool>>("opened");
        QTest::newRow("one link after a click") << QList<qint64>{0} << QList<bool>{true};
        QTest::newRow("three at once") << QList<qint64>{0, 0, 0} << QList<bool>{true, true, true};
        // At 9999 the open at 0 is still inside the window. In the next row, at 10000, it has just
        // left it, so exactly 10 s apart is far enough.
        QTest::newRow("the fourth within 10 s")
            << QList<qint64>{0, 1, 2, 9999} << QList<bool>{true, true, true, false};
        QTest::newRow("the fourth 10 s after the first")
            << QList<qint64>{0, 1, 2, 10000} << QList<bool>{true, true, true, true};
        // After 0, 5000 and 9000 the window is full, so 9999 is dropped. At 10000 the first has
        // expired and the window holds 5000, 9000 and 10000. 14999 is therefore dropped, and 15000
        // opens as 5000 expires.
        QTest::newRow("a sliding window")
            << QList<qint64>{0, 5000, 9000, 9999, 10000, 14999, 15000}
            << QList<bool>{true, true, true, false, true, false, true};
        // If the attempts at 1 to 4 counted, they would still fill the window at 10000. As they do
        // not, three more open there and 10001 is the fourth again.
        QTest::newRow("dropped ones do not count")
            << QList<qint64>{0, 0, 0, 1, 2, 3, 4, 10000, 10000, 10000, 10001}
            << QList<bool>{true, true, true, false, false, false, false, true, true, true, false};
        QTest::newRow("one a minute") << QList<qint64>{0, 60000, 120000, 180000, 240000}
                                      << QList<bool>{true, true, true, true, true};
    }
    void openWebUrlLimit()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<bool>, opened);
        KOpenUrlLimiter limiter;
        QList<bool> seen;
        // The time is handed in, so the test checks seconds of behaviour without waiting. The rows
        // give their times in ascending order.
        for (qint64 t : times)
            seen << limiter.tryOpenAt(t);
        QCOMPARE(seen, opened);
    }
    void openWebUrlFloodOpensThree()
    {
        // Declared before the pages and on the stack, so it outlives both, which are released at
        // the end of the test.
        KAuthApiImpl account;
        KOpenJSApiSources sources;
        sources.authApi = &account;
        auto* page = KComObject<KOpenJSApi>::create(sources);
        auto* other = KComObject<KOpenJSApi>::create(sources);
        // Refused addresses take no turn.
        call(page, 4, {bstrOf("file:///etc/passwd")});
        // These calls run on the real clock, so the loop has to finish within 10 s for the count
        // of three to hold.
        for (int i = 0; i < 300; ++i)
            call(page, 4, {bstrOf(QStringLiteral("https://flood.example/%1").arg(i))});
        // Three, not two: had the refused file address used up a turn, the flood would have ended
        // at /1.
        QCOMPARE(m_opened.size(), 3);
        QCOMPARE(m_opened.last(), QUrl("https://flood.example/2"));
        // Another page counts its own.
        call(other, 4, {bstrOf("https://other.example/")});
        QCOMPARE(m_opened.size(), 4);
        page->Release();
        other->Release();
    }

    void openWebUrlOnlyForWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://help.example/page?x=1" << true;
        // Schemes are compared without regard to case.
        QTest::newRow("http upper case") << "HTTP://help.example/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("custom scheme") << "calc:run" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("mailto") << "mailto:a@b.example" << false;
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("empty") << "" << false;
    }
    // Each row has a page of its own, and with it a fresh limit, so a refusal here comes from the
    // address and not from earlier rows.
    void openWebUrlOnlyForWebAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        KAuthApiImpl account;
        KOpenJSApiSources sources;
        sources.authApi = &account;
        auto* page = KComObject<KOpenJSApi>::create(sources);
        call(page, 4, {bstrOf(address)});
        QCOMPARE(m_opened.size(), opened ? 1 : 0);
        page->Release();
    }

    // Why a call is dropped, for the page's console: from the declared parameters.
    void argumentProblems_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("kinds"); // s text, i number, f function, n null, u undefined
        QTest::addColumn<QString>("problem");
        // The count is checked before the types: LoginDataStore takes a value and a callback, and
        // the one text given is not reported as wrong.
        QTest::newRow("too few") << 11 << "s"
                                 << "it takes 2 argument(s), not 1";
        QTest::newRow("none for a callback") << 0 << ""
                                             << "it takes 1 argument(s), not 0";
        QTest::newRow("a text for a function") << 7 << "s"
                                               << "argument 1 is not a function but a text";
        QTest::newRow("null for a text") << 3 << "n"
                                         << "argument 1 is not a text, number or boolean but null";
        // Positions count from 1: in "sssfsf" the function at index 3 is argument 4, while the
        // last one is where the callback belongs.
        QTest::newRow("a function among texts")
            << 16 << "sssfsf"
            << "argument 4 is not a text, number or boolean but a function";
        QTest::newRow("undefined for a function") << 12 << "su"
                                                  << "argument 2 is not a function but undefined";
        QTest::newRow("numbers are texts") << 15 << "iisf"
                                           << "";
        // Unlike CreateTaskPane above, SearchDataStore accepts null and undefined for its third
        // and fourth arguments, although they are declared with the same kind as its texts.
        QTest::newRow("search's numbers from anything") << 13 << "ssnuf"
                                                        << "";
        // OpenWebUrl declares one parameter; further ones are not complained about.
        QTest::newRow("more than declared") << 4 << "ss"
                                            << "";
        QTest::newRow("no parameters") << 1 << ""
                                       << "";
        // An unknown id also gives an empty text, so an empty answer does not prove that the
        // method exists.
        QTest::newRow("no such method") << 5 << ""
                                        << "";
    }
    void argumentProblems()
    {
        QFETCH(int, id);
        QFETCH(QString, kinds);
        QFETCH(QString, problem);
        RecordingCallback cb;
        std::vector<VARIANT> values;
        for (QChar k : kinds) {
            VARIANT v;
            // A 'u' matches no branch below and keeps the VT_EMPTY set here, which is how
            // undefined arrives.
            VariantInit(&v);
            if (k == u's')
                v = bstrOf("t");
            else if (k == u'i')
                v = i4Of(7);
            else if (k == u'f')
                v = unknownOf(&cb);
            else if (k == u'n')
                v.vt = VT_NULL;
            values.push_back(v);
        }
        // args holds shallow copies of the values, so each string is cleared once through
        // args.values and not again through values.
        CallArgs args(values);
        QCOMPARE(KOpenJSApi::argumentProblem(id, &args), problem);
        for (VARIANT& v : args.values)
            if (v.vt == VT_BSTR)
                VariantClear(&v);
    }

    void addressProblems_data()
    {
        QTest::addColumn<QString>("address");
        // True asks the task pane check, false the one for the external browser. The pane takes
        // more schemes: the file address accepted for a pane is refused for the browser.
        QTest::addColumn<bool>("pane");
        QTest::addColumn<QString>("problem");
        QTest::newRow("web") << "https://t.example/" << false << "";
        QTest::newRow("pane file") << "file:///tmp/p.html" << true << "";
        QTest::newRow("empty") << "" << true << "the address is empty";
        QTest::newRow("relative") << "pane.html" << true
                                  << "\"pane.html\" is a relative address: give the whole address "
                                     "(new URL(address, location.href).href)";
        QTest::newRow("scheme for a pane")
            << "javascript:alert(1)" << true
            << "only http, https, file, sheetapp-local or sheetapp-package addresses open here, "
               "not javascript:";
        QTest::newRow("file for the browser")
            << "file:///etc/passwd" << false << "only http or https addresses open here, not file:";
        QTest::newRow("no host") << "https://" << false << "\"https://\" names no host";
    }
    void addressProblems()
    {
        QFETCH(QString, address);
        QFETCH(bool, pane);
        QFETCH(QString, problem);
        QCOMPARE(pane ? KAuthApiImpl::taskPaneUrlProblem(address)
                      : KAuthApiImpl::webUrlProblem(address),
                 problem);
        // Refused exactly when a problem is named.
        const QUrl url(address, QUrl::TolerantMode);
        // An empty pane address is left out of this agreement: both sides come out true whatever
        // isTaskPaneUrl says. Its message is still checked above.
        QCOMPARE(pane ? KAuthApiImpl::isTaskPaneUrl(url) || address.isEmpty()
                      : KAuthApiImpl::isOpenableWebUrl(url),
                 problem.isEmpty() || (pane && address.isEmpty()));
    }

    void taskPaneAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://t.example/pane.html" << true;
        QTest::newRow("file") << "file:///tmp/pane.html" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("data") << "data:text/html,<script>1</script>" << false;
        QTest::newRow("custom") << "calc:run" << false;
    }
    void taskPaneAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(KAuthApiImpl::isTaskPaneUrl(QUrl(address)), accepted);
    }

    void trustedDocuments_data()
    {
        QTest::addColumn<QString>("given");
        // False stands for a sub-frame, which is refused even when it shows the very page that was
        // given.
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("listed"); // trusted_origins
        QTest::addColumn<bool>("trusted");
        const QString page = "https://t.example/a/page.html";
        QTest::newRow("the given page") << page << true << page << "" << true;
        // Host names ignore case and 443 is the default port of https, so this is the same origin
        // as t.example without a port. Path and query play no part.
        QTest::newRow("same origin, other path") << page << true << "https://T.example:443/b?x=1"
                                                 << "" << true;
        QTest::newRow("sub-frame of the given origin") << page << false << page << "" << false;
        QTest::newRow("other port") << page << true << "https://t.example:8443/"
                                    << "" << false;
        QTest::newRow("other scheme") << page << true << "http://t.example/"
                                      << "" << false;
        QTest::newRow("other site") << page << true << "https://evil.example/"
                                    << "" << false;
        // The list is separated by commas, and the blank after a comma does not belong to the next
        // origin.
        QTest::newRow("listed site") << page << true << "https://evil.example/x"
                                     << "https://a.example, https://evil.example" << true;
        QTest::newRow("service origin by its default")
            << page << true << "https://store.zuzevaredurad.com/t/1"
            << "" << true;
        QTest::newRow("listed IPv6 origin") << page << true << "http://[2001:db8::1]:8080/x"
                                            << "http://[2001:db8::1]:8080" << true;
        // Without its brackets the listed origin would read 2001:db8::1:8080, the same as this
        // address, which has no port at all. Host and port must be compared separately.
        QTest::newRow("IPv6 address that reads like a listed one")
            << page << true << "http://[2001:db8::1:8080]/x"
            << "http://[2001:db8::1]:8080" << false;
        QTest::newRow("data address") << page << true << "data:text/html,x"
                                      << "" << false;
        QTest::newRow("local file given")
            << "/tmp/p/given.html" << true << "file:///tmp/p/other.html"
            << "" << true;
        QTest::newRow("local file from a web page") << page << true << "file:///tmp/p/x.html"
                                                    << "" << false;
        // A local page brings its folder with it: for /tmp/p/given.html that is /tmp/p and what
        // lies below, but not the neighbour /tmp/q.
        QTest::newRow("local file below the given one's folder")
            << "/tmp/p/given.html" << true << "file:///tmp/p/sub/x.html"
            << "" << true;
        QTest::newRow("local file in another folder")
            << "/tmp/p/given.html" << true << "file:///tmp/q/x.html"
            << "" << false;
        // The path begins with /tmp/p/ but leads to /tmp/q/x.html, so the dots have to be resolved
        // before the folders are compared.
        QTest::newRow("local file climbing out")
            << "/tmp/p/given.html" << true << "file:///tmp/p/../q/x.html"
            << "" << false;
        QTest::newRow("every local file listed") << page << true << "file:///tmp/p/x.html"
                                                 << "file://" << false;
        const QString package = "sheetapp-package://0123456789abcdef0123456789abcdef/index.html";
        // The package is told by the host part of its address, and a query added to the page
        // changes nothing.
        QTest::newRow("the given package") << package << true << package + "?appid=a"
                                           << "" << true;
        QTest::newRow("another package")
            << package << true << "sheetapp-package://fedcba9876543210fedcba9876543210/index.html"
            << "" << false;
    }
    void trustedDocuments()
    {
        QFETCH(QString, given);
        QFETCH(bool, mainFrame);
        QFETCH(QString, url);
        QFETCH(QString, listed);
        QFETCH(bool, trusted);
        {
            // Written for each row, empty lists too, so that no row inherits the list of the one
            // before. The block ends the settings object before the check below runs.
            KPluginsSettings settings;
            settings.beginGroup(QStringLiteral("tmplhostopts"));
            settings.setValue(QStringLiteral("trusted_origins"), listed);
        }
        KxJsFrameInfo frame;
        frame.mainFrame = mainFrame;
        // Dropping path and query leaves scheme, host and port, the form in which a frame reports
        // its origin.
        frame.securityOrigin = QUrl(url).adjusted(QUrl::RemovePath | QUrl::RemoveQuery);
        // A leading slash marks a local path. Read as a plain address it would have no scheme and
        // could not match a file address.
        const QUrl givenUrl = given.startsWith(u'/') ? QUrl::fromLocalFile(given) : QUrl(given);
        QCOMPARE(isTrustedDocument(givenUrl, frame, QUrl(url)), trusted);
    }

    // One subscription per page, and callbacks are called directly while the skin name is being
    // set, so the results can be checked right after it.
    void themeSubscriptions()
    {
        RecordingCallback a, b, a2;
        auto* pageA = makePage();
        auto* pageB = makePage();
        call(pageA, 8, {unknownOf(&a)});
        call(pageA, 8, {unknownOf(&a2)}); // the first subscription stands
        call(pageB, 8, {unknownOf(&b)});
        QCOMPARE(m_theme->subscriberCount(), 2);
        // The refused second callback must not be held on to: its count is the test's own
        // reference.
        QCOMPARE(a2.refs.load(), 1u);

        KApplication::skin()->setCurSkinName(QStringLiteral("midnight_dark"));
        const QString dark = QStringLiteral("{\"code\":0,\"data\":{\"theme\":\"dark\"}}");
        QCOMPARE(a.calls, QStringList{dark});
        QCOMPARE(b.calls, QStringList{dark});
        KApplication::skin()->setCurSkinName(QStringLiteral("classic"));
        QCOMPARE(a.calls.last(), QStringLiteral("{\"code\":0,\"data\":{\"theme\":\"light\"}}"));
        // One call for dark and one for light. The count stays at 2 after pageB unsubscribes,
        // while a goes on to 3.
        QCOMPARE(b.calls.size(), 2);

        call(pageB, 9, {});
        call(pageB, 9, {}); // again: nothing
        QCOMPARE(b.refs.load(), 1u);
        KApplication::skin()->setCurSkinName(QStringLiteral("midnight_dark"));
        QCOMPARE(b.calls.size(), 2);
        QCOMPARE(a.calls.size(), 3);

        // Unsubscribed, then subscribed again: the newest callback is the one kept.
        call(pageA, 9, {});
        // a2 was turned away earlier because a held the place; with a unsubscribed the same
        // callback is now accepted.
        call(pageA, 8, {unknownOf(&a2)});
        KApplication::skin()->setCurSkinName(QStringLiteral("classic"));
        QCOMPARE(a.calls.size(), 3);
        QCOMPARE(a2.calls.size(), 1);

        pageA->Release();
        pageB->Release();
        // pageA was still subscribed when it was released, so its going has to give the callback
        // back.
        QCOMPARE(a2.refs.load(), 1u);
    }

    void goneSubscriberIsDropped()
    {
        RecordingCallback cb;
        auto* page = makePage();
        call(page, 8, {unknownOf(&cb)});
        QCOMPARE(m_theme->subscriberCount(), 1);
        // This is the page's last reference: the subscription must not keep the page alive, and
        // the page must take it away when it goes.
        page->Release();
        QCOMPARE(m_theme->subscriberCount(), 0);
        QCOMPARE(cb.refs.load(), 1u);
        KApplication::skin()->setCurSkinName(QStringLiteral("midnight_dark"));
        QVERIFY(cb.calls.isEmpty());
    }

    void pageOutlivingItsApiDoesNothing()
    {
        RecordingCallback cb;
        auto* page = makePage();
        // The page was built with a pointer to this object, so it has to notice that the object is
        // gone before using it.
        delete m_theme;
        m_theme = nullptr;
        call(page, 8, {unknownOf(&cb)});
        call(page, 9, {});
        QCOMPARE(cb.refs.load(), 1u);
        page->Release();
    }

    void themeApiReleasesItsCallbacks()
    {
        RecordingCallback cb;
        auto* page = makePage();
        call(page, 8, {unknownOf(&cb)});
        QCOMPARE(cb.refs.load(), 2u);
        // The page is still alive here, so it is the theme object's own end that gives the
        // callback back.
        delete m_theme;
        m_theme = nullptr;
        QCOMPARE(cb.refs.load(), 1u);
        page->Release();
    }
};

// The application object comes first because the tests use KApplication::skin() from init on. The
// return value is non-zero when a test fails.
int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    TestOpenJsApi t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_openjsapi.moc"
