// What the host's pieces make of text and pictures from outside: values that go into a
// request's headers, text that goes to a terminal, and pictures that are decoded.

#include "khttpheadervalue.h"
#include "koutsideimage.h"
#include "kterminaltext.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// A PNG of that size: one bit a pixel, all white, a few kilobytes however large.
QByteArray pngOf(const QSize& size)
{
    // One bit a pixel keeps even the 20000 x 20000 row near 50 MB here (2500 bytes a line times
    // 20000 lines). Four bytes a pixel would take 1.6 GB before anything under test ran.
    QImage image(size, QImage::Format_Mono);
    image.fill(1);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

// Qt Test calls each "_data" slot before the slot of the same name and runs that slot once for
// each row. m_dir is shared by the picture tests and takes its files with it when the object goes.
class TestOutsideInput : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // What a sign-in service may send as a session id, which goes back as a cookie.
    void headerValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("cookie");
        // The cookie rule is the narrower of the two: no row passes as a cookie value and fails as
        // a header value. A new row must stream value, cookie, header in the order of these
        // columns.
        QTest::addColumn<bool>("header");
        QTest::newRow("plain id") << "9f0c2d1e-77aa.b_c~" << true << true;
        QTest::newRow("empty") << "" << true << true;
        // A pair of quotes around the whole value passes, while the "inner quote" row has one in
        // the middle and fails as a cookie.
        QTest::newRow("quoted") << "\"abc\"" << true << true;
        QTest::newRow("CR LF and a header") << "abc\r\nX-Injected: 1" << false << false;
        QTest::newRow("blank line and a request")
            << "abc\r\n\r\nGET /x HTTP/1.1\r\nHost: other\r\n\r\n"
            << false << false;
        QTest::newRow("lone LF") << "abc\ndef" << false << false;
        // The length of 7 is needed: without it the string would end at the NUL and the row would
        // test a plain "abc".
        QTest::newRow("NUL") << QString::fromLatin1("abc\0def", 7) << false << false;
        QTest::newRow("a second cookie") << "abc; admin=1" << false << true;
        QTest::newRow("space") << "a b" << false << true;
        QTest::newRow("comma") << "a,b" << false << true;
        QTest::newRow("backslash") << "a\\b" << false << true;
        QTest::newRow("inner quote") << "a\"b" << false << true;
        QTest::newRow("tab") << "a\tb" << false << true;
        QTest::newRow("DEL") << "a\x7f" << false << true;
        QTest::newRow("not ASCII") << QString::fromUtf8("caf\xc3\xa9") << false << true;
    }
    void headerValues()
    {
        QFETCH(QString, value);
        QFETCH(bool, cookie);
        QFETCH(bool, header);
        QCOMPARE(khttp::isCookieValue(value), cookie);
        QCOMPARE(khttp::isSafeHeaderValue(value), header);
    }

    void headerNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("token");
        QTest::newRow("Content-Md5") << "Content-Md5" << true;
        QTest::newRow("symbols") << "x!#$%&'*+-.^_`|~1" << true;
        QTest::newRow("empty") << "" << false;
        // A colon ends the name in a header line, so "X-A: b" would put part of a value into the
        // name.
        QTest::newRow("colon") << "X-A: b" << false;
        QTest::newRow("CR LF") << "X\r\nY" << false;
        QTest::newRow("space") << "X A" << false;
        QTest::newRow("not ASCII") << QString::fromUtf8("\xc3\xa9") << false;
    }
    void headerNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, token);
        QCOMPARE(khttp::isHeaderName(name), token);
    }

    // File names on stderr: control characters escaped, any other byte as it is.
    void terminalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("plain") << "Cannot open a.xlsx: no such file"
                               << QByteArray("Cannot open a.xlsx: no such file");
        // ESC ] 0 ; sets a terminal's title up to the BEL. Each control character must come out as
        // \x and two lowercase hex digits, with the text between them unchanged.
        QTest::newRow("title escape")
            << "\x1b]0;owned\x07.xlsx" << QByteArray("\\x1b]0;owned\\x07.xlsx");
        QTest::newRow("forged line") << "a\nsheetapp: ready" << QByteArray("a\\x0asheetapp: ready");
        QTest::newRow("CR, tab, DEL") << "a\rb\tc\x7f" << QByteArray("a\\x0db\\x09c\\x7f");
        // The literal is split because a hex escape takes every hex digit that follows: "\x9b2J"
        // would read the 2 as part of the escape. The two bytes decode to the single character
        // U+009B.
        QTest::newRow("C1 CSI") << QString::fromUtf8("a\xc2\x9b"
                                                     "2J")
                                << QByteArray("a\\x9b2J");
        QTest::newRow("UTF-8 kept") << QString::fromUtf8("\xe6\x95\xb0\xe6\x8d\xae.xlsx")
                                    << QByteArray("\xe6\x95\xb0\xe6\x8d\xae.xlsx");
        // This character is a surrogate pair in a QString, so its halves must be encoded together
        // to give the four bytes back.
        QTest::newRow("astral kept")
            << QString::fromUtf8("\xf0\x9f\x93\x8a") << QByteArray("\xf0\x9f\x93\x8a");
        // Bytes of a name that is not UTF-8, as the file-name codec keeps them.
        QTest::newRow("kept byte 0x9b") << QString(QChar(0xdc9b)) + "x" << QByteArray("\\x9bx");
    }
    void terminalText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, printed);
        QCOMPARE(kterminal::printable(text), printed);
    }

    // Pictures are measured before they are decoded, and decoded at the size shown.
    void pictures_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QSize>("decoded"); // shown at 50 x 50; 0 x 0: not decoded
        QTest::newRow("small") << QSize(40, 30) << true << QSize(40, 30);
        // Fitted into 50 x 50 with its proportions kept: 400 * 50 / 600 is 33.3, so 33. The
        // "small" row already fits and is not enlarged.
        QTest::newRow("ordinary") << QSize(600, 400) << true << QSize(50, 33);
        QTest::newRow("largest") << QSize(KOutsideImage::kMaxSide, 100) << true << QSize(50, 1);
        QTest::newRow("too wide") << QSize(KOutsideImage::kMaxSide + 1, 1) << false << QSize(0, 0);
        QTest::newRow("20000 x 20000") << QSize(20000, 20000) << false << QSize(0, 0);
    }
    void pictures()
    {
        QFETCH(QSize, size);
        QFETCH(bool, accepted);
        QFETCH(QSize, decoded);
        const QByteArray png = pngOf(size);
        QString why;
        QCOMPARE(KOutsideImage::checkData(png, &why), accepted);
        // A reason is given exactly when the picture is refused.
        QCOMPARE(why.isEmpty(), accepted);
        const QString path =
            m_dir.filePath(QStringLiteral("p%1x%2.png").arg(size.width()).arg(size.height()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
        // Closed before the read, which opens the path anew and must find all the bytes there.
        file.close();
        const QImage image = KOutsideImage::read(path, QSize(50, 50));
        // A null QImage has the size 0 x 0, which is what the refused rows expect. A default
        // QSize() is -1 x -1 and would not match.
        QCOMPARE(image.size(), decoded);
    }

    void notPictures()
    {
        QString why;
        QVERIFY(!KOutsideImage::checkData(QByteArray("<svg>"), &why));
        QVERIFY(!why.isEmpty());
        // Twenty bytes hold the PNG signature, the first chunk's length and type, and the width.
        // The height is cut off, so the picture can't be measured.
        QVERIFY(!KOutsideImage::checkData(pngOf(QSize(10, 10)).left(20)));
        QVERIFY(KOutsideImage::read(m_dir.filePath("absent.png"), QSize(50, 50)).isNull());
    }
};

QTEST_GUILESS_MAIN(TestOutsideInput)
#include "tst_outsideinput.moc"
