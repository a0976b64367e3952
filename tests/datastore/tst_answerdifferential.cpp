// The data-store answer built straight from the jsoncpp tree against the route it
// replaced (tests/datastore/referenceanswer.cpp): the same text to the byte for every
// reply of servicesim's data set and for seeded random documents, whatever they hold
// (deep nesting, 64-bit and out-of-range integers, doubles that need all 17 digits,
// escapes, raw and broken UTF-8, keys that sort differently as UTF-8 and UTF-16,
// duplicate keys, NUL bytes, empty containers).

#include "convertjsonhelper.h"
#include "datastore/kdatastoreapiimpl.h"
#include "jsondocumentmaker.h"
#include "referenceanswer.h"
#include "servicesim.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <json/reader.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace tmplhost;

namespace
{

// Where two answers part, with some text around it.
QString firstDifference(const QString& expected, const QString& actual)
{
    // The walk stops at the first unequal character, or at the end of the shorter text when one is
    // a prefix of the other, so a position equal to one of the two lengths means text is missing
    // rather than changed.
    int at = 0;
    while (at < expected.size() && at < actual.size() && expected.at(at) == actual.at(at))
        ++at;
    // The two excerpts go in through one arg() call with two texts, which fills both places in a
    // single pass; in separate calls a "%5" inside the first answer would be taken for a place
    // marker. With a difference at 100 each excerpt covers characters 60 to 139, and below 40 it
    // starts at 0.
    return QStringLiteral("differ at %1 (lengths %2, %3): expected ...%4... got ...%5...")
        .arg(at)
        .arg(expected.size())
        .arg(actual.size())
        .arg(expected.mid(std::max(0, at - 40), 80), actual.mid(std::max(0, at - 40), 80));
}

// The live routes for one body: the plug-in's own answer, and the helper called with a
// tree it may not take over.
QString helperAnswerKeepingTree(const QByteArray& body)
{
    // This tree is later handed to jsonToVariant as a plain lvalue, which is what keeps the helper
    // from taking it over; a std::move there would turn this into the other route.
    Json::Value data;
    const char* begin = body.constData();
    QString status = QStringLiteral("SUCCESS");
    try {
        // The length comes from qstrlen, so a body with a NUL byte is parsed only up to it.
        // Whatever compares with this function relies on the same cut.
        if (!Json::Reader().parse(begin, begin + qstrlen(begin), data, true)) {
            status = QStringLiteral("INVALID_JSON");
            // A failed parse can leave a half-built tree behind, and an INVALID_JSON answer has to
            // carry null as its data, so the tree is replaced.
            data = Json::Value();
        }
    } catch (const std::exception&) {
        // jsoncpp throws instead of returning false when the nesting passes its limit, and that
        // has to end in the same answer as any other unreadable body.
        status = QStringLiteral("INVALID_JSON");
        data = Json::Value();
    }
    // QVariantMap orders its keys, so "data" is written before "error_code" whatever the order of
    // this list.
    const QVariantMap result{{QStringLiteral("error_code"), status},
                             {QStringLiteral("data"), ConvertJsonHelper::jsonToVariant(data)}};
    return ConvertJsonHelper::variantMapSerialize(
        {{QStringLiteral("code"), 0}, {QStringLiteral("result"), result}});
}

// A blocking request against the simulator with a plain network manager.
QByteArray fetch(QNetworkAccessManager& nam, const QString& url, const QByteArray& cookie,
                 const QJsonObject* body)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Cookie", cookie);
    QNetworkReply* reply = nullptr;
    if (body) {
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
        reply = nam.post(request, QJsonDocument(*body).toJson());
    } else {
        reply = nam.get(request);
    }
    // The reply can only finish once events are processed, so connecting after the request has
    // been sent still catches the signal. The timer bounds the wait to 15 seconds, and its context
    // object cancels it when the loop goes out of scope.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    // A request that ran out of time gives an empty array, which callers have to check for. An
    // HTTP error status still counts as finished, so the body of a refusal is returned like any
    // other.
    const QByteArray data = reply->isFinished() ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return data;
}

} // namespace

// Each test takes its expected text from referenceanswer and compares the live answer with it
// exactly. Qt Test runs the private slots in the order they are declared, so concurrentFirstUse
// has to stay at the top, ahead of every test that would use the helper first.
class TestAnswerDifferential : public QObject
{
    Q_OBJECT

private slots:
    // First, while nothing has registered the helper's variant type yet: threads that
    // build answers at the same time all get the same text.
    void concurrentFirstUse()
    {
        DocumentMaker maker(7);
        std::vector<QByteArray> bodies;
        for (int i = 0; i < 200; ++i)
            bodies.push_back(maker.document());
        // The expected texts are finished before a thread starts. From then on bodies and expected
        // are only read, so the workers share them without a lock.
        std::vector<QString> expected;
        for (const QByteArray& body : bodies)
            expected.push_back(referenceanswer::answerFor(body));
        std::atomic<int> mismatches{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&, t] {
                // The threads spin here until all six exist, so that their first calls fall as
                // close together as possible; without the gate the first thread could be done
                // before the last one is created.
                while (!go)
                    std::this_thread::yield();
                for (size_t i = 0; i < bodies.size(); ++i) {
                    // Every thread covers all 200 bodies but starts 37 further on than the one
                    // before. Thread 5 starts at 185 and wraps to 0 after 15 bodies, so different
                    // documents are being answered at any moment.
                    const size_t k = (i + size_t(t) * 37) % bodies.size();
                    // A failed QCOMPARE would only return from the lambda, so the workers count
                    // and the test's own thread judges the total after the joins.
                    if (KDataStoreApiImpl::answerFor(false, false, bodies[k]) != expected[k])
                        ++mismatches;
                }
            });
        go = true;
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(mismatches.load(), 0);
    }

    void randomDocuments()
    {
        // The fixed seed makes a run repeatable: the document number in a failure message leads
        // back to the same body.
        DocumentMaker maker(20261225);
        int parsed = 0;
        const int count = 12000;
        for (int i = 0; i < count; ++i) {
            const QByteArray body = maker.document();
            const QString expected = referenceanswer::answerFor(body);
            const QString actual = KDataStoreApiImpl::answerFor(false, false, body);
            // The body is printed percent-encoded because it may hold NUL, control or broken UTF-8
            // bytes that would spoil the message; the first 300 bytes are shown.
            if (actual != expected)
                QFAIL(qPrintable(QStringLiteral("document %1 (%2): ")
                                     .arg(i)
                                     .arg(QString::fromLatin1(body.left(300).toPercentEncoding())) +
                                 firstDifference(expected, actual)));
            // The second route is tried on one document in eight, 1500 of the 12000, which keeps
            // the run short.
            if (i % 8 == 0) {
                const QString kept = helperAnswerKeepingTree(body);
                if (kept != expected)
                    QFAIL(qPrintable(QStringLiteral("document %1, tree kept: ").arg(i) +
                                     firstDifference(expected, kept)));
            }
            // The bool adds 0 or 1. With 12000 documents the check below needs at least 9601 that
            // parsed.
            parsed += expected.contains(QLatin1String("\"error_code\":\"SUCCESS\""));
        }
        // The documents must mostly be JSON, or the run compares little but nulls.
        QVERIFY2(parsed > count * 4 / 5, qPrintable(QString::number(parsed)));
    }

    // Doubles of every kind, many to an array: Qt's shortest form to the byte.
    void doubles()
    {
        DocumentMaker maker(1234567);
        for (int round = 0; round < 20; ++round) {
            QByteArray body = "[";
            for (int i = 0; i < 10000; ++i) {
                // The longest text "%.17g" gives for a double has 24 characters, as in
                // -1.7976931348623157e+308, so 40 leaves room to spare.
                char text[40];
                std::snprintf(text, sizeof text, "%.17g", maker.anyDouble());
                if (i)
                    body += ',';
                body += text;
                // A whole value such as 5 is printed without a point and would be read as an
                // integer, which is not what is tested here; ".0" keeps it a double. The "n" in
                // the set leaves the texts inf and nan as they are.
                if (!std::strpbrk(text, ".eEn"))
                    body += ".0";
            }
            body += ']';
            const QString expected = referenceanswer::answerFor(body);
            const QString actual = KDataStoreApiImpl::answerFor(false, false, body);
            QVERIFY2(actual == expected, qPrintable(firstDifference(expected, actual)));
        }
    }

    // Answers of megabytes (written in pieces, their trees let go on a pool thread), one
    // after another and from several threads at once.
    void largeReplies()
    {
        DocumentMaker maker(99);
        QByteArray body = "{\"code\":0,\"data\":{\"rows\":[";
        // The size is checked before each row, so the body ends up at 3 MB plus at most one row
        // and the closing brackets.
        for (int i = 0; body.size() < 3 * 1024 * 1024; ++i) {
            if (i)
                body += ',';
            body += "{\"n\":\"浦江\\u00e9\",\"close\":" +
                    QByteArray::number(maker.anyDouble(), 'g', 17) +
                    ",\"v\":" + QByteArray::number(i) + "}";
        }
        body += "]}}";
        const QString expected = referenceanswer::answerFor(body);
        for (int round = 0; round < 3; ++round)
            QVERIFY2(KDataStoreApiImpl::answerFor(false, false, body) == expected,
                     qPrintable(firstDifference(expected,
                                                KDataStoreApiImpl::answerFor(false, false, body))));
        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&] {
                if (KDataStoreApiImpl::answerFor(false, false, body) != expected)
                    ++mismatches;
            });
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(mismatches.load(), 0);
        // Work still on the pool is finished before the next test begins, so that it does not run
        // into that test's own use of the pool.
        QThreadPool::globalInstance()->waitForDone();
    }

    // Arrays large enough to be written in pieces on several threads (256 KB of source
    // text and 64 elements at least), in every place and of every content.
    void largeShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        DocumentMaker maker(4242);
        const int size = 700 * 1024;
        // Builds an array from item(0), item(1) and so on until the text reaches the given size,
        // so the count follows from how long the items are. The last item may overshoot, and there
        // is at least one.
        auto many = [](const std::function<QByteArray(int)>& item, int bytes) {
            QByteArray out = "[";
            for (int i = 0; out.size() < bytes; ++i)
                out += (i ? "," : "") + item(i);
            return out + ']';
        };
        // Random documents that jsoncpp reads (it refuses numbers out of a double's range)
        // deep inside a reply, without a NUL: one that it does not would leave nothing but
        // a null answer to compare. Drawn from a few thousand, as making them costs more
        // than the answers.
        QList<QByteArray> elements, strings;
        // Runs until both lists are long enough, so elements can grow well past 3000 while strings
        // is still filling. Strings are in elements too.
        while (elements.size() < 3000 || strings.size() < 300) {
            const QByteArray text = maker.document();
            const QByteArray nested = "[{\"k\":[[[" + text + "]]]}]";
            Json::Value tree;
            // The whole body is cut at its first NUL, so a single element holding one would make
            // the complete reply unreadable. The parse is tried on the wrapped text because an
            // element that is fine at the top may not be so further down.
            if (text.contains('\0') ||
                !Json::Reader().parse(nested.constData(), nested.constData() + nested.size(), tree))
                continue;
            elements << text;
            // Strings of escapes, raw and broken UTF-8 and plain text.
            if (text.trimmed().startsWith('"'))
                strings << text;
        }
        // Choosing has its own generator, apart from the maker that goes on supplying doubles to
        // some of the rows below.
        QRandomGenerator pick(4243);
        auto element = [&] { return elements.at(int(pick.bounded(elements.size()))); };
        auto text = [&] { return strings.at(int(pick.bounded(strings.size()))); };
        auto reply = [](const QByteArray& data) {
            return "{\"code\":0,\"msg\":\"success\",\"data\":" + data + '}';
        };
        QTest::newRow("random rows in a reply")
            << reply("{\"rows\":" + many([&](int) { return element(); }, size) + '}');
        QTest::newRow("the root is the array") << many([&](int) { return element(); }, size);
        QTest::newRow("arrays of arrays") << reply(many(
            [&](int i) {
                return "[\"2025-03-04\"," + QByteArray::number(i) + ',' +
                       QByteArray::number(maker.anyDouble(), 'g', 17) + ",[" + element() + "]]";
            },
            size));
        // Some 73,000 numbers fill the first array, the last of them near 579 million, so i * 7919
        // stays within an int.
        QTest::newRow("large arrays side by side and nested")
            << reply("{\"a\":" + many([&](int i) { return QByteArray::number(i * 7919); }, size) +
                     ",\"b\":[" + many([&](int) { return text(); }, size / 2) + ',' +
                     many([&](int) { return element(); }, size / 2) +
                     "],\"c\":" + many([&](int) { return text(); }, size / 2) + '}');
        // The keys are U+FFFF, U+1F600, U+FEFF followed by "a", and "a" twice. By UTF-8 bytes
        // U+1F600 (F0...) comes last, but in UTF-16 it starts with D83D and so sorts before FEFF
        // and FFFF. Of the repeated key jsoncpp keeps the later value.
        QTest::newRow("keys in UTF-16 order and repeated") << reply(many(
            [&](int i) {
                // The literal is split after \xbf because a hex escape takes in every hex digit
                // that follows, and the "a" of the key would become part of it.
                return "{\"\xef\xbf\xbf\":" + QByteArray::number(i) +
                       ",\"\xf0\x9f\x98\x80\":2,\"\xef\xbb\xbf" + "a\":" + element() +
                       ",\"a\":1,\"a\":" + text() + '}';
            },
            size));
        QTest::newRow("strings of escapes and non-ASCII text")
            << many([&](int) { return text(); }, size);
        QTest::newRow("uneven elements") << reply(many(
            [&](int i) {
                // The first element alone is a 300 KB array, over two fifths of the text, so
                // pieces with equal numbers of elements would be far from equal in size. Its
                // values 0, 0.25, 0.5, 0.75, 1 mix whole numbers with fractions.
                if (i == 0 || i == 500)
                    return many([&](int k) { return QByteArray::number(k * 0.25); }, 300 * 1024);
                return element();
            },
            size));
        // Enough text for as many pieces as there are at most (four a thread).
        QTest::newRow("a reply of 5 MB")
            << reply("{\"rows\":" +
                     many(
                         [&](int i) {
                             return "{\"date\":\"2025-03-04\",\"close\":" +
                                    QByteArray::number(maker.anyDouble(), 'g', 17) +
                                    ",\"volume\":" + QByteArray::number(i) + ",\"name\":" + text() +
                                    '}';
                         },
                         5 * 1024 * 1024) +
                     '}');
        // Text longer than its source (a control character becomes six characters): the
        // pieces it is in outgrow their room and push those after them up.
        QTest::newRow("escapes that lengthen the front") << reply(many(
            [&](int i) {
                // The 8000 strings take 13 bytes each with their comma, about 104 KB of the 700,
                // and numbers follow. The product needs 64 bits: 8000 * 1000003 is already past
                // the range of an int.
                return i < 8000 ? QByteArray("\"\\n\\t\\u0001\"")
                                : QByteArray::number(qint64(i) * 1000003);
            },
            size));
        QTest::newRow("white space and comments between elements") << reply(many(
            [&](int i) {
                // The newline after the closing comment is needed, as without it the comma and the
                // next element would belong to the comment.
                return QByteArray(i % 3 ? "\n  " : "/* row */ ") + element() + " // after\n";
            },
            size));
    }
    void largeShapes()
    {
        QFETCH(QByteArray, body);
        const QString expected = referenceanswer::answerFor(body);
        // Without this check two INVALID_JSON answers would agree and the row would pass without
        // comparing an array at all.
        QVERIFY(expected.contains(QLatin1String("\"error_code\":\"SUCCESS\"")));
        const QString actual = KDataStoreApiImpl::answerFor(false, false, body);
        QVERIFY2(actual == expected, qPrintable(firstDifference(expected, actual)));
        const QString kept = helperAnswerKeepingTree(body);
        QVERIFY2(kept == expected, qPrintable(firstDifference(expected, kept)));
    }

    // Answers built on every pool thread at once: the pieces of each are then written by
    // its own thread alone, and nothing waits for a thread that is not there.
    void fullPool()
    {
        QByteArray body = "{\"code\":0,\"data\":{\"rows\":[";
        for (int i = 0; body.size() < 512 * 1024; ++i)
            body += (i ? ",[" : "[") + QByteArray::number(i) + ",\"x\\n\"]";
        body += "]}}";
        const QString expected = referenceanswer::answerFor(body);
        QThreadPool* pool = QThreadPool::globalInstance();
        std::atomic<int> matches{0};
        // Twice as many tasks as threads: with 8 threads, 8 tasks can fill the pool while 8 more
        // wait in its queue, so a thread that comes free is taken again at once.
        const int tasks = 2 * pool->maxThreadCount();
        for (int t = 0; t < tasks; ++t)
            pool->start([&] {
                if (KDataStoreApiImpl::answerFor(false, false, body) == expected)
                    ++matches;
            });
        // The limit of two minutes makes answers that wait for each other show up as a failed
        // check. Matches are counted rather than mismatches, so a task that never ran also fails
        // the comparison after it.
        QVERIFY(pool->waitForDone(120000));
        QCOMPARE(matches.load(), tasks);
    }

    // Every reply servicesim's data set gives to a user holding every privilege.
    void serviceDataSet()
    {
        ServiceSim::Credentials credentials{"cloud-id", "cloud-secret", "open-id", "open-secret"};
        ServiceSim::Options options;
        options.credentials = credentials;
        ServiceSim sim(options);
        QVERIFY(sim.start(0));
        const QString base = QString::fromStdString(sim.baseUrl());
        const std::string session = sim.signIn("10001", "demo10001");
        QVERIFY(!session.empty());
        const QByteArray cookie = "qel_sid=" + QByteArray::fromStdString(session);
        QNetworkAccessManager nam;
        // Without a jar the manager neither stores cookies from replies nor adds its own, so the
        // session goes out only through the header fetch sets.
        nam.setCookieJar(nullptr);
        const QJsonObject common{
            {"platform", "pc"}, {"source", "zivivad"}, {"version", "12.1.0.99"}};
        // Copies the common fields first, so a field given in more replaces the common one of the
        // same name.
        auto with = [&common](const QJsonObject& more) {
            QJsonObject body = common;
            for (auto it = more.begin(); it != more.end(); ++it)
                body.insert(it.key(), it.value());
            return body;
        };
        const QString code =
            QString::fromStdString(sim.issueLoginCode(session, "AK31415926BDFHJM"));
        QVERIFY(!code.isEmpty());

        QList<QByteArray> bodies;
        QJsonObject body = with({{"app_id", "AK31415926BDFHJM"}});
        bodies << fetch(nam, base + "/user/v1/is_login", cookie, &body);
        body = with({{"login_code", code}, {"machine_code", "0123456789ABCDEF"}});
        bodies << fetch(nam, base + "/user/v1/login", cookie, &body);
        const QString query = "?platform=pc&source=zivivad&version=12.1.0.99";
        // The names go into the URL as they stand, so the Chinese one is already percent-encoded
        // UTF-8. The empty name is a case of its own.
        for (const QString name : {"", "price", "close", "%E4%B8%AD", "nothing"})
            bodies << fetch(nam, base + "/data/v1/qel_funcs" + query + "&name=" + name, cookie,
                            nullptr);
        for (const QString pid : {"", "qel_basic", "qel_pro", "unknown"})
            bodies << fetch(nam, base + "/auth/v1/user_privilege_info" + query + "&pid=" + pid,
                            cookie, nullptr);
        for (const QString type : {"all", "stock", "index", "fund", "bond", ""})
            for (int page = 1; page <= 3; ++page) {
                body = with(
                    {{"keyword", ""}, {"search_type", type}, {"page_no", page}, {"page_size", 20}});
                bodies << fetch(nam, base + "/search/v1/qel_search", cookie, &body);
            }
        for (const QString keyword : {"%E9%93%B6%E8%A1%8C", "600", "SZ"}) {
            body = with(
                {{"keyword", keyword}, {"search_type", "all"}, {"page_no", 1}, {"page_size", 200}});
            bodies << fetch(nam, base + "/search/v1/qel_search", cookie, &body);
        }
        QStringList allFuncs;
        for (const QString f :
             {"name", "industry", "list_date", "open", "high", "low", "close", "pct_chg", "volume",
              "amount", "turnover", "total_mv", "pe_ttm", "pb"})
            allFuncs << f;
        const QString series = "open,high,low,close,pct_chg,volume,amount,turnover";
        // The first call starts a second simulator beside this one and keeps its list. Each
        // security adds two replies to the 33 others, so 40 of them make at least 113 bodies.
        QVERIFY(securities().size() >= 40);
        for (const ServiceSimSecurity& s : securities()) {
            body = with(
                {{"entity_type", s.type}, {"wind_code", s.code}, {"funcs", allFuncs.join(',')}});
            bodies << fetch(nam, base + "/auth/v1/qel_notime_data_auth", cookie, &body);
            body = with({{"entity_type", s.type},
                         {"wind_code", s.code},
                         {"funcs", series},
                         {"start_date", "2025-01-01"},
                         {"end_date", "2025-12-31"}});
            bodies << fetch(nam, base + "/auth/v1/qel_time_data_auth", cookie, &body);
        }
        // The service's refusals are replies too.
        body = with({{"entity_type", "stock"}, {"wind_code", "nothing"}, {"funcs", "close"}});
        bodies << fetch(nam, base + "/auth/v1/qel_notime_data_auth", cookie, &body);
        // All replies are in memory by now, and the comparison needs no server.
        sim.stop();

        qint64 bytes = 0;
        for (const QByteArray& reply : bodies) {
            // An empty body, which fetch returns after a time-out, stops the test here instead of
            // being compared as one more INVALID_JSON.
            QVERIFY2(reply.startsWith('{'), reply.left(200).constData());
            bytes += reply.size();
            const QString expected = referenceanswer::answerFor(reply);
            QVERIFY(expected.contains(QLatin1String("\"error_code\":\"SUCCESS\"")));
            const QString actual = KDataStoreApiImpl::answerFor(false, false, reply);
            QVERIFY2(actual == expected, qPrintable(firstDifference(expected, actual)));
            QCOMPARE(helperAnswerKeepingTree(reply), expected);
        }
        qInfo("%d replies, %lld bytes compared", int(bodies.size()), bytes);
        // Guards against a run in which the replies are well formed but hold next to no data.
        QVERIFY(bytes > 1000000);
    }

    // The variant stands for the maps and lists the reference gives.
    void variantForms_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object") << QByteArray(R"({"b":[1,-2,3.5,"x",null,true,{}],"a":{"c":[]}})");
        QTest::newRow("array") << QByteArray(R"([{"k":18446744073709551615},[],"\u0000"])");
        QTest::newRow("keys out of UTF-8 order")
            << QByteArray("{\"\xef\xbf\xbf\":1,\"\xf0\x9f\x98\x80\":2,\"\xef\xbb\xbf"
                          "a\":3,\"a\":4}");
        QTest::newRow("empty object") << QByteArray("{}");
    }
    void variantForms()
    {
        QFETCH(QByteArray, body);
        Json::Value tree;
        QVERIFY(Json::Reader().parse(body.constData(), body.constData() + body.size(), tree));
        const QVariant expected = referenceanswer::jsonToVariant(tree);
        QVariant fromCopy = ConvertJsonHelper::jsonToVariant(tree);
        // A second tree is given away, so that the one behind fromCopy can be emptied separately
        // below.
        Json::Value moved = tree;
        const QVariant fromMoved = ConvertJsonHelper::jsonToVariant(std::move(moved));
        tree = Json::Value(); // the copy outlives its source
        for (const QVariant& v : {fromCopy, fromMoved}) {
            // The root decides which conversion is meaningful, a map for an object and a list for
            // an array.
            if (expected.userType() == QMetaType::QVariantMap)
                QCOMPARE(v.toMap(), expected.toMap());
            else
                QCOMPARE(v.toList(), expected.toList());
            // Here the comparison is made on the variants themselves, without converting first;
            // the checks after it send them back through variantToJson and nest them in a map that
            // the caller built.
            QVERIFY(v == expected);
            QCOMPARE(ConvertJsonHelper::jsonSerialize(ConvertJsonHelper::variantToJson(v)),
                     ConvertJsonHelper::jsonSerialize(ConvertJsonHelper::variantToJson(expected)));
            QCOMPARE(ConvertJsonHelper::variantMapSerialize({{"v", v}}),
                     referenceanswer::variantMapSerialize({{"v", expected}}));
        }
        QVERIFY(fromCopy == fromMoved);
    }

    // Maps the caller builds itself, with texts a page could send.
    void plainVariants()
    {
        // A high surrogate with no low one after it, and a low one with none before it. Neither
        // has a valid UTF-8 form, so both serialisers must put the same thing in their place, in
        // values and in keys.
        const QString lone = QString(QChar(0xd800)) + QStringLiteral("x") + QChar(0xdc01);
        // The explicit length keeps the NUL inside "bytes", which would otherwise end the text at
        // "raw". The smallest 64-bit integer is written as a subtraction because
        // 9223372036854775808 does not fit the signed type before the minus is applied.
        const QVariantMap map{{"text", QStringLiteral("a\"b\\c\n\x01é😀")},
                              {"lone", lone},
                              {lone, 1},
                              {"bom", QString(QChar(0xfeff)) + "x"},
                              {"nan", std::nan("")},
                              {"inf", HUGE_VAL},
                              {"d", 0.1},
                              {"f", 1.5f},
                              {"big", qulonglong(18446744073709551615ULL)},
                              {"neg", qlonglong(-9223372036854775807LL - 1)},
                              {"list", QStringList{"p", "q"}},
                              {"bytes", QByteArray("raw\0x", 5)},
                              {"none", QVariant()},
                              {"nested", QVariantMap{{"l", QVariantList{1, "2", QVariant()}}}}};
        QCOMPARE(ConvertJsonHelper::variantMapSerialize(map),
                 referenceanswer::variantMapSerialize(map));
        QCOMPARE(ConvertJsonHelper::variantMapSerialize({}), QStringLiteral("{}"));
    }

private:
    struct ServiceSimSecurity {
        QString code;
        QString type;
    };
    // The simulator's securities, as its search lists them.
    static QList<ServiceSimSecurity> securities()
    {
        // The list is filled once and reused for the rest of the run. After a failed start or an
        // unusable reply it stays empty, and the next call tries again.
        static QList<ServiceSimSecurity> list;
        if (!list.isEmpty())
            return list;
        ServiceSim sim;
        if (!sim.start(0))
            return list;
        QNetworkAccessManager nam;
        const QJsonObject body{{"platform", "pc"}, {"source", "zivivad"},  {"version", "1"},
                               {"keyword", ""},    {"search_type", "all"}, {"page_no", 1},
                               {"page_size", 200}};
        const QByteArray reply =
            fetch(nam, QString::fromStdString(sim.baseUrl()) + "/search/v1/qel_search",
                  QByteArray(), &body);
        sim.stop();
        // A missing member or a reply that is not JSON turns into an empty object or array at each
        // step, so failure shows only as an empty list, which the caller's size check catches.
        const QJsonObject data = QJsonDocument::fromJson(reply).object().value("data").toObject();
        for (const QJsonValue item : data.value("items").toArray())
            list.append({item.toObject().value("wind_code").toString(),
                         item.toObject().value("entity_type").toString()});
        return list;
    }
};

// Sets up a QCoreApplication, which the network manager and event loops need, without any GUI. The
// moc file is included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAnswerDifferential)
#include "tst_answerdifferential.moc"
