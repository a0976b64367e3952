// The reader that reads a large array in pieces on several threads against one
// Json::Reader over the whole text: the same result, tree and source offsets for seeded
// random documents cut into pieces of a few bytes, for texts of every odd shape, and
// from many threads at once, pool threads included.

#include "jsondocumentmaker.h"
#include "jsontreedifference.h"
#include "kparalleljsonreader.h"

#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <json/reader.h>

#include <string>

namespace
{

// Reduces each of the two readers to the same three facts, so that compare() can hold them side by
// side: whether reading threw, what parse() returned and the tree it filled. readWhole() gives the
// expected side and readInPieces() the side under test; compare() answers with an empty string
// when they agree and otherwise with a text the slots put in their failure message. The slots
// differ in where the text comes from and how small the pieces are. fromEveryPoolThread() bypasses
// compare(), since one expected tree serves many readers there.
struct Outcome {
    bool threw = false;
    bool ok = false;
    Json::Value tree;
};

Outcome readWhole(const QByteArray& text)
{
    Outcome o;
    try {
        // A new reader per call carries nothing over from an earlier text. The last argument makes
        // it keep comments, so they belong to the expected tree too.
        o.ok = Json::Reader().parse(text.constData(), text.constData() + text.size(), o.tree, true);
    } catch (const std::exception&) {
        // Json::Reader throws on nesting beyond its depth limit, which some rows pass on purpose.
        // Caught here, the throw becomes a result to compare instead of ending the test.
        o.threw = true;
    }
    return o;
}

Outcome readInPieces(const QByteArray& text, size_t pieceBytes)
{
    Outcome o;
    try {
        o.ok = KParallelJsonReader::parse(text.constData(), text.constData() + text.size(), o.tree,
                                          pieceBytes);
    } catch (const std::exception&) {
        o.threw = true;
    }
    return o;
}

QString compare(const QByteArray& text, size_t pieceBytes)
{
    const Outcome whole = readWhole(text);
    const Outcome pieces = readInPieces(text, pieceBytes);
    // The order matters: after a throw, ok is still false and says nothing, so the throws are
    // compared first.
    if (whole.threw != pieces.threw)
        return QStringLiteral("threw %1 vs %2").arg(whole.threw).arg(pieces.threw);
    if (whole.ok != pieces.ok)
        return QStringLiteral("parsed %1 vs %2").arg(whole.ok).arg(pieces.ok);
    // Trees count only after a successful parse, and by now both sides succeeded or both failed.
    // What a failed parse left in its tree is not compared.
    return whole.ok ? jsonTreeDifference(whole.tree, pieces.tree) : QString();
}

// Rows as the data store sends them, about `bytes` of text.
QByteArray rows(int bytes)
{
    // The size is checked before each row and the tail comes after, so the result runs slightly
    // past `bytes`. Row 0 holds 600000.SH and 7.85, row 1 holds 600001.SH and 7.86; the price
    // starts over at row 997.
    QByteArray out = "{\"code\":0,\"msg\":\"success\",\"data\":{\"rows\":[";
    for (int i = 0; out.size() < bytes; ++i)
        out += QByteArray(i ? "," : "") + "{\"wind_code\":\"" + QByteArray::number(600000 + i) +
               ".SH\",\"close\":" + QByteArray::number(7.85 + i % 997 * 0.01) +
               ",\"volume\":" + QByteArray::number(12000000 + i) + "}";
    return out + "]}}";
}

// jsoncpp readers built with a low stack limit, in place of the loaded library's: the
// limit a later library may have (1.9.7 has 256).
constexpr int kLowLimit = 40;
bool readWithLowLimit(const char* begin, const char* end, Json::Value& root)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["stackLimit"] = kLowLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(begin, end, &root, nullptr);
}

Outcome readWith(KParallelJsonReader::WholeReader reader, const QByteArray& text, bool pieces)
{
    Outcome o;
    try {
        const char* b = text.constData();
        const char* e = b + text.size();
        o.ok = pieces ? KParallelJsonReader::parseWith(reader, b, e, o.tree, 16)
                      : reader(b, e, o.tree);
    } catch (const std::exception&) {
        o.threw = true;
    }
    return o;
}

} // namespace

class TestParallelJsonReader : public QObject
{
    Q_OBJECT

private slots:
    // An element nested as deep as the reader allows, or one deeper, in a large array: a
    // piece nests it less deep than the whole text does, so pieces must not be read once
    // the whole would be refused.
    void depthAtTheReadersLimit_data()
    {
        QTest::addColumn<int>("depth");
        for (int depth = kLowLimit - 4; depth <= kLowLimit + 2; ++depth)
            QTest::newRow(qPrintable(QString::number(depth))) << depth;
    }
    void depthAtTheReadersLimit()
    {
        QFETCH(int, depth);
        QByteArray text = "{\"a\":[" + QByteArray(depth, '[') + "1" + QByteArray(depth, ']');
        for (int i = 0; i < 200; ++i)
            text += ",0";
        text += "]}";
        const Outcome whole = readWith(&readWithLowLimit, text, false);
        const Outcome pieces = readWith(&readWithLowLimit, text, true);
        QCOMPARE(pieces.threw, whole.threw);
        QCOMPARE(pieces.ok, whole.ok);
        if (whole.ok) {
            const QString d = jsonTreeDifference(whole.tree, pieces.tree);
            QVERIFY2(d.isEmpty(), qPrintable(d));
        }
    }

    // The limit is the library's as it shows: jsoncpp 1.9.5's 1000 is past the scan's own.
    void depthLimitIsTheReaders()
    {
        QCOMPARE(KParallelJsonReader::scanDepthLimit(&readWithLowLimit), size_t(kLowLimit - 1));
        QCOMPARE(KParallelJsonReader::scanDepthLimit(
                     [](const char* b, const char* e, Json::Value& root) {
                         return Json::Reader().parse(b, e, root, true);
                     }),
                 size_t(256));
    }

    // A comment the caller put on the root stays there, as with one reader.
    void callersRootCommentKept()
    {
        const QByteArray text = rows(256 * 1024);
        Json::Value whole, pieces;
        whole.setComment(std::string("// the caller's"), Json::commentBefore);
        pieces.setComment(std::string("// the caller's"), Json::commentBefore);
        QVERIFY(
            Json::Reader().parse(text.constData(), text.constData() + text.size(), whole, true));
        QVERIFY(KParallelJsonReader::parse(text.constData(), text.constData() + text.size(), pieces,
                                           16 * 1024));
        QCOMPARE(pieces.getComment(Json::commentBefore), whole.getComment(Json::commentBefore));
        const QString d = jsonTreeDifference(whole, pieces);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    void randomDocuments()
    {
        // The fixed seed makes the document number in a failure message enough to find that
        // document again.
        DocumentMaker maker(4242);
        const size_t pieceBytes[] = {1, 3, 16, 64};
        for (int i = 0; i < 12000; ++i) {
            QByteArray text = maker.document();
            text.truncate(int(qstrlen(text.constData()))); // as the data store reads it
            // The sizes take turns, so each gets 3000 of the 12000 documents. The message leaves
            // the size out, but it follows from the number: document 4001 gives 4001 % 4 = 1, so
            // pieces of 3 bytes.
            const QString d = compare(text, pieceBytes[i % 4]);
            if (!d.isEmpty())
                QFAIL(qPrintable(QStringLiteral("document %1 (%2): %3")
                                     .arg(QString::number(i),
                                          QString::fromLatin1(text.left(300).toPercentEncoding()),
                                          d)));
        }
    }

    // Shapes where pieces could read otherwise than one reader; most are read whole.
    void oddShapes_data()
    {
        // A row holds a text and no expected result: whatever Json::Reader makes of it is right,
        // so malformed texts need no special treatment.
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("root array") << QByteArray("[1,2,3,4,5,6]");
        QTest::newRow("array of arrays") << QByteArray("[[1,2],[3,[4,5]],[],[6]]");
        QTest::newRow("nested in objects") << QByteArray("{\"a\":{\"b\":[1,2,3,4]},\"c\":[5,6]}");
        QTest::newRow("values after the array")
            << QByteArray("{\"rows\":[1,2,3,4,5,6],\"more\":{\"x\":[7,8]},\"n\":9}");
        QTest::newRow("white space everywhere") << QByteArray(" \r\n[ 1 ,\t2 ,\n3 , 4 ]\n ");
        QTest::newRow("strings with brackets and commas")
            << QByteArray("[\"a,b\",\"[c]\",\"{d}\",\"e\\\"],[f\",\"g\\\\\",\",\",\",h\"]");
        QTest::newRow("escaped keys") << QByteArray("{\"r\\u006fws\":[1,2,3],\"rows\":[4,5,6]}");
        QTest::newRow("trailing comma") << QByteArray("[1,2,3,]");
        QTest::newRow("empty element") << QByteArray("[1,,2,3]");
        QTest::newRow("leading comma") << QByteArray("[,1,2,3]");
        QTest::newRow("only commas") << QByteArray("[,,,]");
        QTest::newRow("comment inside") << QByteArray("[1,2,/* two */3,4]");
        QTest::newRow("line comment") << QByteArray("[1,2,// x\n3,4]");
        QTest::newRow("comment after root") << QByteArray("[1,2,3,4] // end");
        QTest::newRow("trailing text") << QByteArray("[1,2,3,4] [5]");
        QTest::newRow("trailing garbage") << QByteArray("[1,2,3,4]xyz");
        QTest::newRow("leading garbage") << QByteArray("x[1,2,3,4]");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[1,2,3,4]");
        QTest::newRow("scalar root") << QByteArray("\"1,2,3,4\"");
        QTest::newRow("unterminated string") << QByteArray("[1,2,\"3,4]");
        QTest::newRow("unclosed") << QByteArray("[1,2,3,4");
        QTest::newRow("mismatched") << QByteArray("[1,2,3,4}");
        QTest::newRow("closes too soon") << QByteArray("[1,2]],3]");
        QTest::newRow("bad element") << QByteArray("[1,tru,3,4]");
        // The comma splits what would be "true" if joined, so neither half is a valid element.
        QTest::newRow("split literal") << QByteArray("[1,tr,ue,4]");
        QTest::newRow("duplicate key, array first")
            << QByteArray("{\"rows\":[1,2,3,4,5],\"rows\":[9]}");
        QTest::newRow("duplicate key, array last")
            << QByteArray("{\"rows\":[9],\"rows\":[1,2,3,4,5]}");
        QTest::newRow("duplicate key, scalar last")
            << QByteArray("{\"rows\":[1,2,3,4,5],\"rows\":0}");
        QTest::newRow("marker-like text")
            << QByteArray("{\"a\":\"tmplhost-piece-0000000000000000\",\"b\":[1,2,3,4]}");
        QTest::newRow("deeper than the scan goes")
            << QByteArray(300, '[') + "1,2" + QByteArray(300, ']');
        // Here the expected outcome is a throw, which the reader in pieces has to repeat.
        QTest::newRow("deeper than the reader goes")
            << QByteArray(1200, '[') + "1,2" + QByteArray(1200, ']');
        // Each piece and the rest within the reader's depth limit, the whole beyond it.
        QTest::newRow("deep array of deep elements")
            << QByteArray(600, '[') + QByteArray(450, '[') + "1" + QByteArray(450, ']') + "," +
                   QByteArray(450, '[') + "2" + QByteArray(450, ']') + QByteArray(600, ']');
        // Two elements of 250 levels inside one more array, 251 in all.
        QTest::newRow("deep elements") << "[" + QByteArray(250, '[') + "1" + QByteArray(250, ']') +
                                              "," + QByteArray(250, '[') + "2" +
                                              QByteArray(250, ']') + "]";
        // Edges of the number types: 1e400 is beyond a double, the next two are the smallest
        // signed and largest unsigned 64-bit integers, and the one after them no longer fits.
        QTest::newRow("numbers") << QByteArray(
            "[-0,1e400,-9223372036854775808,18446744073709551615,18446744073709551616,0.1,1E-7]");
        QTest::newRow("raw bytes") << QByteArray("[\"\xff\xfe\",\"\xc3\xa9\",\"\\ud800\",1]");
    }

    void oddShapes()
    {
        QFETCH(QByteArray, text);
        // Many of these texts are about a dozen bytes long, so it takes sizes this small to divide
        // them at all.
        for (size_t pieceBytes : {size_t(1), size_t(2), size_t(5)}) {
            const QString d = compare(text, pieceBytes);
            QVERIFY2(d.isEmpty(),
                     qPrintable(QStringLiteral("piece %1: %2").arg(pieceBytes).arg(d)));
        }
    }

    // A reply of megabytes at the default piece size: the path the data store takes.
    void largeReply()
    {
        const QByteArray text = rows(3 * 1024 * 1024);
        const QString d = compare(text, KParallelJsonReader::kDefaultPieceBytes);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // As many readers at once as the pool has threads, each inside a pool thread: a
    // reader that waited for pieces no thread was free to begin would never return.
    void fromEveryPoolThread()
    {
        const QByteArray text = rows(1024 * 1024);
        const Outcome expected = readWhole(text);
        // The readers below return just their trees, so a failed parse there shows up as a
        // difference from this good one.
        QVERIFY(expected.ok);
        // Twice the thread count keeps further readers queued while the first ones hold the
        // threads: a pool of 8 gets 16.
        const int n = QThreadPool::globalInstance()->maxThreadCount() * 2;
        QList<QFuture<Json::Value>> answers;
        for (int i = 0; i < n; ++i)
            answers.append(QtConcurrent::run([&text] {
                Json::Value tree;
                // About 1 MiB in pieces of 16 KiB gives each reader some 64 pieces to hand out.
                KParallelJsonReader::parse(text.constData(), text.constData() + text.size(), tree,
                                           16 * 1024);
                return tree;
            }));
        for (QFuture<Json::Value>& answer : answers) {
            // result() blocks until that reader has finished, so one that never returned would
            // hold the test here.
            const QString d = jsonTreeDifference(expected.tree, answer.result());
            QVERIFY2(d.isEmpty(), qPrintable(d));
        }
    }
};

QTEST_GUILESS_MAIN(TestParallelJsonReader)
#include "tst_paralleljsonreader.moc"
