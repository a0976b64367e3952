// Request bodies, query strings and the reply parsers, without a network. The reply
// parsers get a seeded stream of random and mutated texts.

#include "opensdk/network/kcommonnetworkproc.h"
#include "opensdk/network/kopenplatnetworkproc.h"
#include "opensdk/network/krequestbody.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

// Checks that JSON bodies and query strings come out as the exact expected text, and that the two
// reply readers agree with each other. The request cases build a QJsonObject, pass it to
// compactJson() or queryString() and compare the result. The reply cases give one text to
// digestReply() and parseReplyObject(): on success both must yield the same map, on failure the
// map must stay empty and the error must be 1000. The cases share no state, and the random streams
// have fixed seeds, so a failing round comes back on the next run.
class TestNetworkParsers : public QObject
{
    Q_OBJECT

private slots:
    void compactJsonMatchesQtForOrdinaryValues()
    {
        // Everything but big integers must come out as QJsonDocument writes it:
        // the signature is computed over this text and the server parses it.
        QRandomGenerator rng(20261222);
        for (int round = 0; round < 2000; ++round) {
            QJsonObject object;
            // From 0 to 5 members, so some rounds also compare the empty object.
            const int n = int(rng.bounded(6));
            for (int i = 0; i < n; ++i) {
                // The index keeps the keys of one object distinct. The quote, backslash, line
                // break and Chinese character make the key itself need the same escaping as a
                // value.
                const QString key = QStringLiteral("k%1\"\\\n%2").arg(i).arg(QChar(0x4e2d));
                switch (rng.bounded(6)) {
                case 0:
                    // A whole number from -500000 to 499999 held as a double: it must be written
                    // without a fraction or exponent wherever Qt does so.
                    object[key] = double(rng.bounded(1000000)) - 500000;
                    break;
                case 1:
                    object[key] = rng.generateDouble() * 1e6;
                    break;
                case 2:
                    // A control character, a tab, a two-byte UTF-8 letter, a slash and a quote:
                    // each may be escaped or left alone, and the choice must be Qt's.
                    object[key] = QString::fromUtf8("t\x01\t\xc3\xa9/\"");
                    break;
                case 3:
                    object[key] = bool(rng.bounded(2));
                    break;
                case 4:
                    object[key] = QJsonArray{1, "x", QJsonValue::Null, QJsonObject{{"a", 2.5}}};
                    break;
                default:
                    object[key] = QJsonValue::Null;
                }
            }
            QCOMPARE(opensdk::compactJson(object),
                     QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
        QCOMPARE(opensdk::compactJson(QJsonObject()), QByteArray("{}"));
    }

    void bigIntegersStayExact()
    {
        const qint64 big = 9007199254740993LL; // 2^53 + 1: a double cannot hold it
        QVariantMap map;
        map["userid"] = QVariant::fromValue<qlonglong>(big);
        map["appid"] = "app";
        map["nested"] = QVariantMap{{"id", QVariant::fromValue<qlonglong>(-big)}};
        // This is 2^63 - 1, the largest value a signed 64-bit integer holds, passed as an unsigned
        // variant inside a list. It covers the unsigned type and the array path together.
        map["list"] = QVariantList{QVariant::fromValue<qulonglong>(9223372036854775807ULL)};
        const QJsonObject params = opensdk::jsonObjectFromVariantMap(map);
        // QJsonObject keeps its keys sorted, so the expected text has appid, list, nested, userid
        // although userid went in first. A detour through double would end the user id in 992
        // instead of 993.
        QCOMPARE(opensdk::compactJson(params),
                 QByteArray(R"({"appid":"app","list":[9223372036854775807],)"
                            R"("nested":{"id":-9007199254740993},"userid":9007199254740993})"));
        // And in a query string.
        QCOMPARE(opensdk::queryString(params).contains("userid=9007199254740993"), true);

        QJsonObject object{{"appid", "app"}};
        // The second way to get an exact integer in: straight into an existing object, without a
        // variant map.
        opensdk::setExactInteger(object, "userid", big);
        object["power"] = QJsonArray{"scope.userInfo"}; // later inserts keep it exact
        QCOMPARE(
            opensdk::compactJson(object),
            QByteArray(R"({"appid":"app","power":["scope.userInfo"],"userid":9007199254740993})"));
    }

    void queryStringEncodesWhatWouldBreakIt_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("plain") << "abc-1.2_~"
                               << "abc-1.2_~";
        QTest::newRow("ampersand and equals") << "a&b=c"
                                              << "a%26b%3Dc";
        // A space must become %20 and not a plus sign, and a real plus must become %2B, so that
        // the two stay apart.
        QTest::newRow("hash plus space") << "#+ "
                                         << "%23%2B%20";
        QTest::newRow("non-ASCII") << QString::fromUtf8("\xc3\xa9") << "%C3%A9";
        QTest::newRow("percent") << "100%"
                                 << "100%25";
    }
    void queryStringEncodesWhatWouldBreakIt()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        const QJsonObject params{{"b key", value}, {"a", 1}};
        // The keys come out sorted, so "a" precedes "b key", and the key is encoded like the
        // value. With the value "a&b=c" the whole string is a=1&b%20key=a%26b%3Dc.
        QCOMPARE(opensdk::queryString(params), "a=1&b%20key=" + encoded);
    }

    void openPlatReplies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("status");
        QTest::newRow("status 0") << R"({"status":0,"power":["a"]})" << true << "";
        QTest::newRow("no status") << R"({"power":[]})" << true << "";
        // A status given as text does not count as an error code: "5" in quotes is accepted, while
        // the number 5 in the next row is refused.
        QTest::newRow("status as text") << R"({"status":"5"})" << true << "";
        QTest::newRow("status 5") << R"({"status":5,"msg":"no"})" << false << "5";
        QTest::newRow("status -1") << R"({"status":-1})" << false << "-1";
        // Text that yields no object fails although its status is reported as 0, so a message with
        // status 0 means an unreadable reply, not a refusal by the server.
        QTest::newRow("not JSON") << "<html>proxy error</html>" << false << "0";
        QTest::newRow("array") << "[1,2]" << false << "0";
        QTest::newRow("empty") << "" << false << "0";
        QTest::newRow("trailing garbage") << R"({"status":0}x)" << false << "0";
    }
    void openPlatReplies()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, status);
        QVariantMap response;
        KDownloadErrorInfo error;
        QCOMPARE(KOpenPlatNetworkProc::digestReply(text, "KOpenPlatAuthorize", &response, &error),
                 ok);
        if (ok) {
            QCOMPARE(error.errorCode, 0);
            // A successful digest hands over the whole object, the status member included, just as
            // the common parser reads it.
            QCOMPARE(response, KCommonNetWorkProc::parseReplyObject(text));
            QVERIFY(!response.isEmpty());
        } else {
            QCOMPARE(error.errorCode, 1000);
            // The two-argument arg() fills both places in one pass, so a %1 or %2 inside the reply
            // text would stay as it is.
            QCOMPARE(error.errorMsg,
                     QStringLiteral("KOpenPlatAuthorize respond failed, status = %1, "
                                    "respond = %2")
                         .arg(status, text));
            QVERIFY(response.isEmpty());
        }
        // The common procedure only reads objects and never fails.
        QCOMPARE(KCommonNetWorkProc::parseReplyObject("[1]"), QVariantMap());
    }

    void repliesSurviveRandomAndMutatedInput()
    {
        const QList<QByteArray> seeds = {
            R"({"status":0,"power":["scope.userInfo","scope.cloudDrive"],"msg":"ok"})",
            R"({"result":0,"code":"0a1b2c3d4e5f"})",
            R"({"status":1001,"msg":"signature refused: wrong signature"})",
            R"({"a":{"b":[1,2.5e10,-3,true,null,"\u00e9\ud83d\ude00"]},"n":9007199254740993})",
            "[]",
            "null",
            "\"text\"",
            "<html><body>502</body></html>",
        };
        QRandomGenerator rng(4242);
        int objects = 0, failures = 0;
        for (int i = 0; i < 100000; ++i) {
            QByteArray input;
            // Every fourth input is 0 to 63 random bytes. The other three quarters start from a
            // seed, which gets them past the first characters of the parser far more often.
            if (i % 4 == 0) {
                input.resize(int(rng.bounded(64)));
                for (char& c : input)
                    c = char(rng.bounded(256));
            } else {
                input = seeds.at(int(rng.bounded(seeds.size())));
                const int edits = 1 + int(rng.bounded(4));
                // An edit can empty the input, for example truncate(0). The loop then stops,
                // because there is no position left to choose.
                for (int e = 0; e < edits && !input.isEmpty(); ++e) {
                    const int at = int(rng.bounded(input.size()));
                    switch (rng.bounded(4)) {
                    case 0:
                        input[at] = char(rng.bounded(256));
                        break;
                    case 1:
                        // The literal has 18 characters, so the index runs from 0 to 17 and does
                        // not reach the terminating zero. They are JSON's structural characters
                        // and digits, which shift nesting and numbers.
                        input.insert(at, "{[\":,}]\\0123456789"[rng.bounded(18)]);
                        break;
                    case 2:
                        // The count may reach past the end; QByteArray then removes just what is
                        // there.
                        input.remove(at, 1 + int(rng.bounded(4)));
                        break;
                    default:
                        input.truncate(at);
                    }
                }
            }
            // Invalid UTF-8 becomes replacement characters here, before either parser runs, so
            // both see the same QString.
            const QString text = QString::fromUtf8(input);
            const QVariantMap common = KCommonNetWorkProc::parseReplyObject(text);
            QVariantMap response;
            KDownloadErrorInfo error;
            const bool ok = KOpenPlatNetworkProc::digestReply(text, "P", &response, &error);
            if (ok) {
                ++objects;
                // The input is printed as hex because it may hold zero bytes or broken UTF-8; the
                // hex form can be turned back into the exact failing bytes.
                if (response != common || error.errorCode != 0)
                    QFAIL(qPrintable("inconsistent answer for " + input.toHex()));
            } else {
                ++failures;
                if (error.errorCode != 1000 || !response.isEmpty() ||
                    !error.errorMsg.endsWith(text))
                    QFAIL(qPrintable("inconsistent failure for " + input.toHex()));
            }
        }
        // Both paths were really exercised.
        QVERIFY(objects > 1000);
        // Without these two minimums the loop could pass while all inputs took the same branch.
        QVERIFY(failures > 1000);
    }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestNetworkParsers)
#include "tst_networkparsers.moc"
