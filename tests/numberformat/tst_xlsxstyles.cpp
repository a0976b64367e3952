// The style sheet reader: which format code a cell style index stands for.

#include "xlsx/kxlsxstyles.h"

#include <QtTest>

namespace
{

QByteArray sheet(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           body + "</styleSheet>";
}

// A cell style index is the position of an xf inside cellXfs: 0 to 5 here, with ids 0, 164, 9, 14,
// 22 and the unreadable x. The xf in cellStyleXfs stands earlier in the text and must not be
// counted, or index 0 would give id 10 and the later ones would shift by one.
const QByteArray kTypical = sheet(
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"&quot;$&quot; #,##0\"/>"
    "<numFmt numFmtId=\"14\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"10\"/></cellStyleXfs>"
    "<cellXfs count=\"6\"><xf numFmtId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"9\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"14\"/>"
    "<xf numFmtId=\"22\" applyNumberFormat=\"0\"/>"
    "<xf numFmtId=\"x\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>");

} // namespace

// Sheets the reader accepts go through formatCode(), those it must turn down through refused(). Qt
// Test runs each of them once per row of its _data slot.
class XlsxStylesTest : public QObject
{
    Q_OBJECT

private slots:
    void formatCode_data();
    void formatCode();
    void refused_data();
    void refused();
};

void XlsxStylesTest::formatCode_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default style") << kTypical << 0 << "General";
    QTest::newRow("custom code") << kTypical << 1 << "\"$\" #,##0";
    QTest::newRow("built-in") << kTypical << 2 << "0%";
    QTest::newRow("built-in id redefined") << kTypical << 3 << "yyyy-mm-dd";
    QTest::newRow("applyNumberFormat 0 still applies") << kTypical << 4 << "m/d/yyyy h:mm";
    QTest::newRow("unreadable id") << kTypical << 5 << "General";
    QTest::newRow("index past the styles") << kTypical << 6 << "General";
    QTest::newRow("negative index") << kTypical << -1 << "General";
    // With no cellXfs there is no style 0. If the xf in cellStyleXfs were taken instead, id 10
    // would give 0.00%, as it does in the next row.
    QTest::newRow("cell style xfs are not cell styles")
        << sheet("<cellStyleXfs><xf numFmtId=\"10\"/></cellStyleXfs>") << 0 << "General";
    QTest::newRow("no prefix needed")
        << QByteArray("<x:styleSheet xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\">"
                      "<x:cellXfs><x:xf numFmtId=\"10\"/></x:cellXfs></x:styleSheet>")
        << 0 << "0.00%";
}

void XlsxStylesTest::formatCode()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, style);
    QFETCH(QString, expected);
    // Filled beforehand, so the comparison with an empty string passes only if parse() clears it
    // on success.
    QString error = QStringLiteral("not cleared");
    const KXlsxStyles styles = KXlsxStyles::parse(xml, &error);
    QCOMPARE(error, QString());
    QCOMPARE(styles.formatCode(style, QLocale(QLocale::English, QLocale::UnitedStates)), expected);
}

void XlsxStylesTest::refused_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    // Each entity from b to h names the one before it twice, so &h; would unfold to 2^7 = 128
    // references to a. The cellXfs after the declarations is well formed, so refused() would
    // notice a style kept from it.
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE styleSheet [<!ENTITY a \"\">";
    for (int i = 1; i < 8; ++i)
        bomb += "<!ENTITY " + QByteArray(1, char('a' + i)) + " \"&" +
                QByteArray(1, char('a' + i - 1)) + ";&" + QByteArray(1, char('a' + i - 1)) + ";\">";
    bomb += "]><styleSheet><cellXfs><xf numFmtId=\"9\"/></cellXfs>&h;</styleSheet>";
    QTest::newRow("entity declarations") << bomb << "entity declarations";
    // 900 characters become 300 opening tags. None is closed, but the depth limit of 256 is passed
    // before the missing end tags can be noticed.
    QTest::newRow("deep nesting") << sheet(QByteArray(300 * 3, 'x').replace("xxx", "<b>"))
                                  << "nested deeper than 256";
    QTest::newRow("malformed") << sheet("<cellXfs><xf numFmtId=\"9\"></cellXfs>") << "line 2";
}

void XlsxStylesTest::refused()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    QString error;
    const KXlsxStyles styles = KXlsxStyles::parse(xml, &error);
    QVERIFY2(error.contains(message), qPrintable(error));
    // Nothing half-read: every cell shows General.
    QCOMPARE(styles.styleCount(), 0);
    QCOMPARE(styles.formatCode(0), QStringLiteral("General"));
}

QTEST_GUILESS_MAIN(XlsxStylesTest)
#include "tst_xlsxstyles.moc"
