// Answers of the data-store API built from finished requests (no network): the status
// names and their order of precedence, bodies that are not JSON, deep or huge bodies,
// a seeded run of random and mutated bodies; and what the host serialisers make of
// JSON values.

#include "convertjsonhelper.h"
#include "datastore/kdatastoreapiimpl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <json/reader.h>

using namespace tmplhost;

namespace
{

// Text that is not JSON, or whose root is not an object, comes back as an empty object. Callers
// notice through the defaults of value(), so they must ask for something an empty object cannot
// supply.
QJsonObject parsed(const QString& answer)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}

} // namespace

// Most tests state the expected answer outright; the random run instead works out the expected
// status by parsing the same body with jsoncpp itself.
class TestDataStoreAnswers : public QObject
{
    Q_OBJECT

private slots:
    void statusNames_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        // The position in the array is the status number, so the order matters as much as the
        // names, and the spelling is compared to the letter.
        const char* names[] = {"SUCCESS",
                               "INVALID_JSON",
                               "EMPTY_FUNCTION",
                               "FUNCTION_NOT_EXSIT",
                               "PARAM_COUNT_UNMATCH",
                               "LOST_PARAM_NAME",
                               "INVALID_PARAM_VALUE",
                               "NETWORK_ERROR",
                               "NETWORK_TIMEOUT"};
        for (int i = 0; i < 9; ++i)
            QTest::addRow("%d", i) << i << QString::fromLatin1(names[i]);
        // One value just past the end and one below zero check that both sides of the range fall
        // back to the same name.
        QTest::newRow("9") << 9 << "UNKNOW_ERROR";
        QTest::newRow("-1") << -1 << "UNKNOW_ERROR";
    }
    void statusNames()
    {
        QFETCH(int, status);
        QFETCH(QString, name);
        QCOMPARE(KDataStoreApiImpl::statusName(status), name);
    }

    void notGranted()
    {
        QCOMPARE(KDataStoreApiImpl::notGrantedAnswer(),
                 QStringLiteral("{\"code\":1005,\"result\":{}}"));
    }

    void answers_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("errorCode");
        QTest::addColumn<QString>("data"); // compact JSON of "data"

        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; anything
        // passing through one would turn it into 9007199254740992.
        const QByteArray reply =
            R"({"code":0,"msg":"success","data":{"n":9007199254740993,"f":1.5}})";
        // The members come out sorted, "data" before "msg" and "f" before "n", not in the order
        // the body has them.
        QTest::newRow("object")
            << false << false << reply << "SUCCESS"
            << R"({"code":0,"data":{"f":1.5,"n":9007199254740993},"msg":"success"})";
        QTest::newRow("array") << false << false << QByteArray("[1,\"x\",null,true]") << "SUCCESS"
                               << R"([1,"x",null,true])";
        QTest::newRow("bare number") << false << false << QByteArray("42") << "SUCCESS"
                                     << "42";
        QTest::newRow("comments") << false << false << QByteArray("/* c */ {\"a\":1} // end")
                                  << "SUCCESS"
                                  << R"({"a":1})";
        QTest::newRow("non-ASCII")
            << false << false << QByteArray("{\"n\":\"浦江\\u00e9\"}") << "SUCCESS"
            << R"({"n":"浦江é"})";
        // The explicit 16 covers 7 bytes of JSON, the NUL and 8 bytes of garbage. Parsing ends at
        // the NUL, so what follows does not make the body invalid.
        QTest::newRow("cut at NUL")
            << false << false << QByteArray("{\"a\":1}\0{garbage", 16) << "SUCCESS"
            << R"({"a":1})";
        QTest::newRow("html") << false << false << QByteArray("<html>502</html>") << "INVALID_JSON"
                              << "null";
        QTest::newRow("truncated") << false << false << QByteArray("{\"a\":[1,2") << "INVALID_JSON"
                                   << "null";
        QTest::newRow("empty") << false << false << QByteArray() << "INVALID_JSON"
                               << "null";
        // 5000 open brackets go beyond jsoncpp's nesting limit, where it throws; the exception
        // must end as an ordinary INVALID_JSON answer.
        QTest::newRow("too deep") << false << false << QByteArray(5000, '[') << "INVALID_JSON"
                                  << "null";
        // This row and the two below carry a body that would parse, so a null "data" shows that
        // the flags decide before the body is looked at.
        QTest::newRow("error") << true << false << reply << "NETWORK_ERROR"
                               << "null";
        QTest::newRow("timeout") << false << true << reply << "NETWORK_TIMEOUT"
                                 << "null";
        QTest::newRow("error before timeout") << true << true << reply << "NETWORK_ERROR"
                                              << "null";
    }
    void answers()
    {
        QFETCH(bool, error);
        QFETCH(bool, timedOut);
        QFETCH(QByteArray, body);
        QFETCH(QString, errorCode);
        QFETCH(QString, data);
        const QString text = KDataStoreApiImpl::answerFor(error, timedOut, body);
        // The big integer must survive: compare "data" through jsoncpp, not doubles.
        Json::Value answer;
        // Kept in a variable because the parser is given pointers into it.
        const QByteArray utf8 = text.toUtf8();
        QVERIFY2(Json::Reader().parse(utf8.constData(), utf8.constData() + utf8.size(), answer),
                 qPrintable(text));
        QCOMPARE(answer["code"].asInt(), 0);
        QCOMPARE(answer.getMemberNames().size(), size_t(2));
        QCOMPARE(QString::fromStdString(answer["result"]["error_code"].asString()), errorCode);
        // Has to come before the next line: operator[] on a non-const value adds a missing member
        // as null, which would pass for the null that the failure rows expect.
        QVERIFY(answer["result"].isMember("data"));
        QCOMPARE(ConvertJsonHelper::jsonSerialize(answer["result"]["data"]), data);
    }

    // A reply of several megabytes is answered whole.
    void hugeBody()
    {
        QByteArray body = "{\"rows\":[";
        // A row takes 24 bytes with its comma plus the digits of its number, so 60000 rows make
        // about 1.73 million bytes, above the limit checked below.
        for (int i = 0; i < 60000; ++i)
            body += (i ? ",{\"d\":\"2026-01-05\",\"v\":" : "{\"d\":\"2026-01-05\",\"v\":") +
                    QByteArray::number(i) + "}";
        body += "]}";
        QVERIFY(body.size() > 1500000);
        const QJsonObject answer = parsed(KDataStoreApiImpl::answerFor(false, false, body));
        const QJsonObject result = answer.value("result").toObject();
        QCOMPARE(result.value("error_code").toString(), QStringLiteral("SUCCESS"));
        const QJsonArray rows = result.value("data").toObject().value("rows").toArray();
        QCOMPARE(rows.size(), 60000);
        // The last row arriving with its own number shows that the end of the body was not lost.
        QCOMPARE(rows.last().toObject().value("v").toInt(), 59999);
    }

    // Random bytes, and valid replies with bytes flipped, cut, repeated or inserted:
    // every answer is one JSON object with outer code 0 and one of the two body
    // statuses, and it says SUCCESS exactly when the body parses.
    void randomAndMutatedBodies()
    {
        QRandomGenerator rng(20261222);
        const QList<QByteArray> seeds = {
            R"({"code":0,"msg":"success","data":{"is_login":true,"user_id":"10001"}})",
            R"({"code":0,"data":{"items":[{"wind_code":"600000.SH","name":"浦江发展银行"}],"total":1}})",
            R"({"code":0,"data":{"rows":[{"date":"2026-01-05","close":7.85,"volume":1.2e7}]}})",
            R"([null,true,false,-0,1e308,-1e-308,"\u0000\ud83d\ude00",{"":{}}])",
            R"({"code":1001,"msg":"unknown or used login code","data":null})",
        };
        const QByteArray alphabet = "{}[]\",:\\/ \t\n0123456789.eE+-truefalsnul\x00\xff\xc3\xa9";
        int successes = 0;
        for (int i = 0; i < 100000; ++i) {
            QByteArray body;
            // A quarter of the bodies, 25000, are built from nothing with 0 to 63 bytes: half of
            // them from arbitrary byte values, half from characters common in JSON, which get
            // further into the parser. The other 75000 are edited seeds.
            if (i % 4 == 0) {
                const int n = rng.bounded(64);
                for (int k = 0; k < n; ++k)
                    body += i % 8 == 0 ? char(rng.bounded(256))
                                       : alphabet.at(rng.bounded(alphabet.size()));
            } else {
                body = seeds.at(rng.bounded(seeds.size()));
                const int edits = 1 + rng.bounded(4);
                // A cut at position 0 empties the body and leaves no position for the next edit to
                // choose, so the edits end early.
                for (int k = 0; k < edits && !body.isEmpty(); ++k) {
                    const int at = rng.bounded(body.size());
                    switch (rng.bounded(5)) {
                    case 0:
                        body[at] = char(rng.bounded(256));
                        break;
                    case 1:
                        body.truncate(at);
                        break;
                    case 2:
                        body.insert(at, alphabet.at(rng.bounded(alphabet.size())));
                        break;
                    case 3:
                        // Up to 8 bytes go, fewer near the end, since remove() stops at the end of
                        // the array; mid() below does the same for the repeated part.
                        body.remove(at, 1 + rng.bounded(8));
                        break;
                    default:
                        body.insert(at, body.mid(at, 1 + rng.bounded(16)));
                        break;
                    }
                }
            }
            const QString text = KDataStoreApiImpl::answerFor(false, false, body);
            const QJsonObject answer = parsed(text);
            // The default of -1 matters: an answer that does not parse gives an empty object, and
            // a default of 0 would let it pass as outer code 0.
            if (answer.value("code").toInt(-1) != 0)
                QFAIL(qPrintable("not an answer: " + text.left(200)));
            const QString code = answer.value("result").toObject().value("error_code").toString();
            Json::Value ignored;
            bool parses = false;
            try {
                // The text is cut at the first NUL here as well, so that the verdict is on the
                // same bytes the answer was built from. A throw leaves parses false, the same as a
                // refusal.
                parses = Json::Reader().parse(
                    body.constData(), body.constData() + qstrlen(body.constData()), ignored, true);
            } catch (...) {
            }
            if (code != (parses ? QLatin1String("SUCCESS") : QLatin1String("INVALID_JSON")))
                QFAIL(qPrintable("body " + body.toPercentEncoding() + " answered " + code));
            successes += parses;
        }
        // The run must have exercised both outcomes.
        QVERIFY(successes > 1000);
        // Out of 100000 bodies, at least 1001 must parse and at least 1001 must not.
        QVERIFY(successes < 99000);
    }

    void serialisers()
    {
        Json::Value v(Json::objectValue);
        v["b"] = Json::Value(Json::arrayValue);
        // The largest unsigned and the smallest signed 64-bit integer; no single 64-bit type or
        // double holds both exactly, so the expected digits below show that each kept its own.
        v["b"].append(Json::Value(Json::UInt64(18446744073709551615ULL)));
        v["b"].append(Json::Value(Json::Int64(-9223372036854775807LL - 1)));
        v["a"] = std::string("x\0y", 3);
        const QVariant variant = ConvertJsonHelper::jsonToVariant(v);
        QCOMPARE(variant.toMap().value("a").toString(), QString::fromUtf8("x\0y", 3));
        // "b" was added first but "a" is written first, as the map orders its keys, and the NUL
        // inside the string comes out as an escape instead of ending it.
        QCOMPARE(
            ConvertJsonHelper::variantMapSerialize(variant.toMap()),
            QStringLiteral(R"({"a":"x\u0000y","b":[18446744073709551615,-9223372036854775808]})"));
        // JSON has no form for NaN, so it is written as null like the empty variant, while a
        // QStringList becomes an ordinary array.
        QCOMPARE(
            ConvertJsonHelper::variantMapSerialize(
                {{"nan", std::nan("")}, {"none", QVariant()}, {"list", QStringList{"p", "q"}}}),
            QStringLiteral(R"({"list":["p","q"],"nan":null,"none":null})"));
    }
};

// A QCoreApplication is enough here, as these tests open no window and use no network.
QTEST_GUILESS_MAIN(TestDataStoreAnswers)
#include "tst_datastoreanswers.moc"
