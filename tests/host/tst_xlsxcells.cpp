// What the cells of a sheet show: escaped characters, booleans, ISO dates and durations,
// the first visible sheet of the workbook, and merged ranges.

#include <QTemporaryDir>
#include <QtTest>

#include "kxlsxreader.h"
#include "xlsxfixture.h"

using Parts = QList<QPair<QString, QByteArray>>;

namespace
{

// Packs small pieces of sheet XML into .xlsx files, reads them back with KXlsxReader and compares
// the texts, kinds, values, merges and column widths that come out. readParts() does the round
// trip; when writing or reading fails it only warns and returns the content as it stands, so the
// failure shows in the caller's comparisons. Most tests take the parts of a one-sheet workbook
// from XlsxFixture and replace some by position, so they rely on the order of that list. File
// names carry the row's tag, which keeps the rows of a table apart.
KXlsxContent readParts(const QString& file, const Parts& parts)
{
    KXlsxContent content;
    QString error;
    if (!XlsxFixture::writeParts(file, parts))
        qWarning("cannot write %s", qPrintable(file));
    else if (!KXlsxReader::read(file, &content, &error))
        qWarning("%s: %s", qPrintable(file), qPrintable(error));
    return content;
}

} // namespace

class TestXlsxCells : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Separators and names as the formats' own (English) ones, whatever the machine's.
        QLocale::setDefault(QLocale::c());
    }
    void values_data();
    void values();
    void numberFormats_data();
    void numberFormats();
    void dateSystems_data();
    void dateSystems();
    void firstVisibleSheet_data();
    void firstVisibleSheet();
    void mergedRangesAndColumns();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Gone with the test object, and with it the workbooks the rows wrote.
    QTemporaryDir m_dir;
};

void TestXlsxCells::values_data()
{
    // The cell's XML (in row 1), the shared string items, what A1 shows (empty: no cell)
    // and of which kind it is.
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QByteArray>("shared");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    // The cell holds an index into the shared strings, here the first. The text rows can then
    // share this cell and vary the string item alone.
    const QByteArray s0 = "<c r=\"A1\" t=\"s\"><v>0</v></c>";
    auto text = [&](const char* tag, const QByteArray& item, const QString& shown) {
        QTest::newRow(tag) << s0 << "<si><t>" + item + "</t></si>" << shown
                           << int(KSheetCell::Text);
    };
    // _x000D_ is a carriage return, and the line feed after it is there as itself, so the two make
    // up "\r\n".
    text("escaped line break", "ABC_x000D_\nDEF", "ABC\r\nDEF");
    // _x005F_ stands for an underscore. The result is not decoded a second time, or the text would
    // end up as "aAb".
    text("escaped underscore", "a_x005F_x0041_b", "a_x0041_b");
    text("lower-case hex", "caf_x00e9_", QString::fromUtf8("caf\xc3\xa9"));
    // An escape needs four hex digits and a closing underscore: the first has two digits, the
    // second no hex ones, the third no end. They stay as written.
    text("no escape", "_x12_ _xZZZZ_ _x0041", "_x12_ _xZZZZ_ _x0041");
    // Two escapes together make one character beyond 16 bits, U+1F600, given here in its UTF-8
    // bytes.
    text("surrogate pair", "_xD83D__xDE00_", QString::fromUtf8("\xf0\x9f\x98\x80"));
    QTest::newRow("escaped inline") << QByteArray("<c r=\"A1\" t=\"inlineStr\"><is><t>x_x0009_y"
                                                  "</t></is></c>")
                                    << QByteArray() << "x\ty" << int(KSheetCell::Text);
    // The text comes from the stored result in v, where _x0041_ is "A"; the formula itself is not
    // shown.
    QTest::newRow("escaped formula text")
        << QByteArray("<c r=\"A1\" t=\"str\"><f>A2</f><v>_x0041_</v></c>") << QByteArray() << "A"
        << int(KSheetCell::Text);
    // A boolean without a value gives no cell at all; the kind in this row is then not compared.
    QTest::newRow("empty boolean")
        << QByteArray("<c r=\"A1\" t=\"b\"/>") << QByteArray() << "" << int(KSheetCell::Text);
    QTest::newRow("boolean") << QByteArray("<c r=\"A1\" t=\"b\"><v>1</v></c>") << QByteArray()
                             << "TRUE" << int(KSheetCell::Boolean);
    QTest::newRow("number") << QByteArray("<c r=\"A1\"><v>1200.5</v></c>") << QByteArray()
                            << "1200.5" << int(KSheetCell::Number);
    QTest::newRow("error") << QByteArray("<c r=\"A1\" t=\"e\"><v>#DIV/0!</v></c>") << QByteArray()
                           << "#DIV/0!" << int(KSheetCell::Error);
    auto date = [](const char* tag, const char* iso, const QString& shown) {
        QTest::newRow(tag) << "<c r=\"A1\" t=\"d\"><v>" + QByteArray(iso) + "</v></c>"
                           << QByteArray() << shown << int(KSheetCell::Date);
    };
    date("ISO date and time", "2021-01-01T10:10:10", "2021-01-01 10:10:10");
    // The fraction is far below a millisecond, so nothing of it is shown.
    date("ISO with a long fraction", "2009-01-01T11:00:00.00000020954757600",
         "2009-01-01 11:00:00");
    // A quarter of a second is shown as three digits, .250, and the Z shifts nothing.
    date("ISO with milliseconds and zone", "2009-01-01T11:00:00.25Z", "2009-01-01 11:00:00.250");
    date("ISO date", "2021-01-01", "2021-01-01");
    date("ISO time", "10:10:10", "10:10:10");
    // Hours of a duration have no leading zero, unlike the time of day in the row above.
    date("ISO duration", "PT0H11M0.000S", "0:11:00");
    // Days are turned into hours: 24 for the day and 2 more give 26.
    date("ISO duration past a day", "P1DT2H30M", "26:30:00");
    // There is no month 13, so the cell keeps its characters and counts as text.
    QTest::newRow("not a date") << QByteArray("<c r=\"A1\" t=\"d\"><v>2021-13-01</v></c>")
                                << QByteArray() << "2021-13-01" << int(KSheetCell::Text);
}

void TestXlsxCells::values()
{
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, shared);
    QFETCH(QString, text);
    QFETCH(int, kind);
    const KXlsxContent content =
        readParts(path(QStringLiteral("value-%1.xlsx").arg(QTest::currentDataTag())),
                  XlsxFixture::oneSheetParts("<row r=\"1\">" + cell + "</row>", shared));
    // The odd inputs in the table are ordinary content to the reader, so none of them may cause a
    // warning.
    QVERIFY2(content.warnings.isEmpty(), qPrintable(content.warnings.join('\n')));
    // An empty expected text means that no cell may come out, so there is nothing left to compare.
    if (text.isEmpty()) {
        QVERIFY(content.cells.isEmpty());
        return;
    }
    QCOMPARE(content.cells.size(), 1);
    QCOMPARE(content.cells.at(0).text, text);
    QCOMPARE(int(content.cells.at(0).kind), kind);
}

void TestXlsxCells::numberFormats_data()
{
    // The cell's XML (in row 1, styles as below), the workbook's workbookPr, what A1 shows.
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QByteArray>("workbookPr");
    QTest::addColumn<QString>("text");
    // Leaves out the workbook properties unless a row gives them, which keeps the default 1900
    // date system.
    auto row = [](const char* tag, const char* cell, const QString& text,
                  const QByteArray& pr = QByteArray()) {
        QTest::newRow(tag) << QByteArray(cell) << pr << text;
    };
    row("General", "<c r=\"A1\"><v>0.5</v></c>", "0.5");
    // The s attribute is an index into cellXfs in the styles below: 1 is the entry with format 9,
    // the built-in percent.
    row("percent, built-in", "<c r=\"A1\" s=\"1\"><v>0.5</v></c>", "50%");
    row("currency", "<c r=\"A1\" s=\"2\"><v>2000</v></c>", "$2,000.00");
    // A format's second section, after the semicolon, is for negative numbers. It brings its own
    // parentheses, so no minus sign is shown.
    row("currency, negative section", "<c r=\"A1\" s=\"2\"><v>-2000</v></c>", "($2,000.00)");
    // 44197 is the day and the half is noon.
    row("date", "<c r=\"A1\" s=\"3\"><v>44197.5</v></c>", "2021-01-01 12:00");
    // The same moment as in the row above: the 1904 system starts 1462 days later, and 44197.5
    // less 1462 is 42735.5.
    row("date, 1904 system", "<c r=\"A1\" s=\"3\"><v>42735.5</v></c>", "2021-01-01 12:00",
        "<workbookPr date1904=\"1\"/>");
    // Square brackets round the h let hours run past 24: one and a half days are 36 hours.
    row("elapsed hours", "<c r=\"A1\" s=\"4\"><v>1.5</v></c>", "36:00:00");
    // The ISO text is shown through the cell's format, so the seconds it has are dropped.
    row("ISO date in a format", "<c r=\"A1\" t=\"d\" s=\"3\"><v>2021-01-01T12:00:00</v></c>",
        "2021-01-01 12:00");
    row("ISO duration in a format", "<c r=\"A1\" t=\"d\" s=\"4\"><v>PT36H</v></c>", "36:00:00");
    // The @ in the format is the place where the cell's own text goes.
    row("text section", "<c r=\"A1\" t=\"inlineStr\" s=\"5\"><is><t>Ann</t></is></c>", "Name: Ann");
    // The styles have six entries, so index 99 points to none, and the number is shown as General
    // shows it.
    row("style the sheet lacks", "<c r=\"A1\" s=\"99\"><v>0.5</v></c>", "0.5");
}

void TestXlsxCells::numberFormats()
{
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, workbookPr);
    QFETCH(QString, text);
    // Four formats of the workbook's own, 164 to 167, and six cell styles. The order of the xf
    // entries is what the s attributes in the table count on.
    const QByteArray styles =
        "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><numFmts count=\"4\">"
        "<numFmt numFmtId=\"164\" "
        "formatCode=\"&quot;$&quot;#,##0.00;\\(&quot;$&quot;#,##0.00\\)\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"yyyy\\-mm\\-dd\\ hh:mm\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"[h]:mm:ss\"/>"
        "<numFmt numFmtId=\"167\" formatCode=\"&quot;Name: &quot;@\"/></numFmts>"
        "<cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"9\"/><xf numFmtId=\"164\"/>"
        "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/></cellXfs></styleSheet>";
    Parts parts = XlsxFixture::oneSheetParts("<row r=\"1\">" + cell + "</row>");
    // Replaces the workbook part, so that the row's workbookPr gets in.
    parts[1].second =
        XlsxFixture::workbookOf("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>", workbookPr);
    // The styles are put at an unusual place, with a target that starts at the package's root, so
    // they are found only by following the relationship.
    parts[2].second = XlsxFixture::relationshipsXml(
        {{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId3", "styles", "/xl/theme/st.xml"}});
    parts << qMakePair(QStringLiteral("xl/theme/st.xml"), styles);
    const KXlsxContent content =
        readParts(path(QStringLiteral("format-%1.xlsx").arg(QTest::currentDataTag())), parts);
    QVERIFY2(content.warnings.isEmpty(), qPrintable(content.warnings.join('\n')));
    // value(0) gives a default cell when the list is empty, so a missing cell fails the comparison
    // instead of reading past the end.
    QCOMPARE(content.cells.value(0).text, text);
}

void TestXlsxCells::dateSystems_data()
{
    // An ISO date's serial number in each date system: 1900 counts from 1899-12-31 and
    // has a 29 February 1900; 1904 counts from 1904-01-01.
    QTest::addColumn<QByteArray>("workbookPr");
    QTest::addColumn<QString>("iso");
    QTest::addColumn<double>("serial");
    QTest::newRow("1900") << QByteArray() << "2021-01-01T12:00:00" << 44197.5;
    // 31 days of January and 28 of February make 59.
    QTest::newRow("1900, before its leap day") << QByteArray() << "1900-02-28" << 59.0;
    // 60 is taken by the 29 February that this system counts, so the first of March is 61.
    QTest::newRow("1900, after its leap day") << QByteArray() << "1900-03-01" << 61.0;
    QTest::newRow("1904") << QByteArray("<workbookPr date1904=\"1\"/>") << "2021-01-01T12:00:00"
                          << 42735.5;
    // The day after the start of the 1904 system is 1, the start itself being 0.
    QTest::newRow("1904, spelled true")
        << QByteArray("<workbookPr date1904=\"true\"/>") << "1904-01-02" << 1.0;
    // A duration is a number of days, here 36 divided by 24, and does not depend on where the
    // dates start.
    QTest::newRow("duration") << QByteArray() << "PT36H" << 1.5;
}

void TestXlsxCells::dateSystems()
{
    QFETCH(QByteArray, workbookPr);
    QFETCH(QString, iso);
    QFETCH(double, serial);
    // The cell has no style, so the test looks at the number behind the date and not at its text.
    Parts parts = XlsxFixture::oneSheetParts("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>" + iso.toUtf8() +
                                             "</v></c></row>");
    parts[1].second =
        XlsxFixture::workbookOf("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>", workbookPr);
    const KXlsxContent content =
        readParts(path(QStringLiteral("dates-%1.xlsx").arg(QTest::currentDataTag())), parts);
    QCOMPARE(content.cells.size(), 1);
    QCOMPARE(content.cells.at(0).value, serial);
}

void TestXlsxCells::firstVisibleSheet_data()
{
    // The states of three sheets (named One, Two, Three) and the sheet shown.
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QString>("shown");
    // An empty string stands for a sheet without a state attribute, which counts as visible.
    QTest::newRow("all visible") << QStringList{"", "", ""} << "One";
    QTest::newRow("first hidden") << QStringList{"hidden", "", ""} << "Two";
    // Spells out "visible" for the last sheet, so the written state must be taken like the missing
    // one.
    QTest::newRow("very hidden and hidden")
        << QStringList{"veryHidden", "hidden", "visible"} << "Three";
    QTest::newRow("all hidden: the first") << QStringList{"hidden", "hidden", "hidden"} << "One";
}

void TestXlsxCells::firstVisibleSheet()
{
    QFETCH(QStringList, states);
    QFETCH(QString, shown);
    const QStringList names{"One", "Two", "Three"};
    QByteArray sheets;
    QList<std::array<QString, 3>> rels;
    Parts parts;
    for (int i = 0; i < names.size(); ++i) {
        const QString id = QStringLiteral("rId%1").arg(i + 1);
        // The last two values go in by one call, so a percent sign in one of them could not be
        // taken for a place of the other.
        sheets +=
            QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"%3\"%4/>")
                .arg(names.at(i))
                .arg(i + 1)
                .arg(id, states.at(i).isEmpty() ? QString() : " state=\"" + states.at(i) + '"')
                .toUtf8();
        rels.append({id, QStringLiteral("worksheet"), QStringLiteral("worksheets/s%1.xml").arg(i)});
        // Each sheet's A1 holds the sheet's own name. The checks at the end can then tell a right
        // name with a wrong sheet's cells.
        parts << qMakePair(QStringLiteral("xl/worksheets/s%1.xml").arg(i),
                           XlsxFixture::sheetOf("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                                names.at(i).toUtf8() + "</t></is></c></row>"));
    }
    parts << qMakePair(QStringLiteral("xl/workbook.xml"), XlsxFixture::workbookOf(sheets))
          << qMakePair(QStringLiteral("xl/_rels/workbook.xml.rels"),
                       XlsxFixture::relationshipsXml(rels));
    const KXlsxContent content =
        readParts(path(QStringLiteral("sheets-%1.xlsx").arg(QTest::currentDataTag())), parts);
    QCOMPARE(content.sheetName, shown);
    QCOMPARE(content.cells.value(0).text, shown);
}

void TestXlsxCells::mergedRangesAndColumns()
{
    // A title over three columns, a block written backwards; a single cell, a malformed
    // range and one past the sheet are no merges.
    // Column widths in order; one overlapping the one before, or past XFD, is left out.
    const QByteArray cols = "<cols><col min=\"1\" max=\"2\" width=\"12.5\"/><col min=\"2\" "
                            "max=\"3\" width=\"9\"/><col min=\"5\" max=\"5\" width=\"30\"/>"
                            "<col min=\"6\" max=\"16385\" width=\"9\"/></cols>";
    const QByteArray merges = "<mergeCells><mergeCell ref=\"A1:C1\"/><mergeCell ref=\"E4:D2\"/>"
                              "<mergeCell ref=\"F1:F1\"/><mergeCell ref=\"G1\"/>"
                              "<mergeCell ref=\"A1:XFE1\"/></mergeCells>";
    Parts parts = XlsxFixture::oneSheetParts(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Title</t></is></c></row>");
    parts.last().second = XlsxFixture::sheetOf(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Title</t></is></c></row>", merges);
    // The format wants the column list before the sheet data, so it is put in directly in front of
    // it.
    parts.last().second.replace("<sheetData>", cols + "<sheetData>");
    const KXlsxContent content = readParts(path(QStringLiteral("merged.xlsx")), parts);
    QCOMPARE(content.merges.size(), 2);
    // A1:C1 counted from zero: row 0, column 0, one row, three columns. The outer parentheses keep
    // the macro from splitting the lists at their commas.
    QCOMPARE((QList<int>{content.merges[0].row, content.merges[0].column,
                         content.merges[0].rowCount, content.merges[0].columnCount}),
             (QList<int>{0, 0, 1, 3}));
    // E4:D2 is put in order as D2:E4, which gives row 1, column 3, three rows and two columns.
    QCOMPARE((QList<int>{content.merges[1].row, content.merges[1].column,
                         content.merges[1].rowCount, content.merges[1].columnCount}),
             (QList<int>{1, 3, 3, 2}));
    QCOMPARE(content.columnWidths.size(), 2);
    // The file counts columns from 1 and the content from 0, so max 2 becomes 1, and the 5 of the
    // next entry becomes 4.
    QCOMPARE(content.columnWidths[0].last, 1);
    QCOMPARE(content.columnWidths[1].first, 4);
    QCOMPARE(content.columnWidths[1].width, 30.0);
}

QTEST_GUILESS_MAIN(TestXlsxCells)
#include "tst_xlsxcells.moc"
