// Workbook packages as producers really write them: parts found through their
// relationships wherever they are, entry names with backslashes, archives that are
// ambiguous, files that are some other document, and parts that declare XML entities.

#include <QTemporaryDir>
#include <QtTest>

#include "kxlsxreader.h"
#include "xlsxfixture.h"

using Parts = QList<QPair<QString, QByteArray>>;

namespace
{

// What the reader makes of a file: "A1=text" for each cell, or "error: why", and the
// warnings after "|".
QString outcome(const QString& file)
{
    // A failed read yields the error alone; cells and warnings are left out, so an expected string
    // starting with "error: " must match the message exactly.
    KXlsxContent content;
    QString error;
    if (!KXlsxReader::read(file, &content, &error))
        return QStringLiteral("error: ") + error;
    QStringList out;
    // Rows count from zero in the content and from one in the output, so a cell with row 0 in
    // column A holding "found" prints as "A1=found".
    for (const KSheetCell& c : content.cells)
        out << KXlsxReader::columnName(c.column) + QString::number(c.row + 1) + '=' + c.text;
    // Warnings follow the cells, and each carries its own bar. With no cells the result therefore
    // starts with "| ", and one cell with one warning reads "A1=found | text".
    for (const QString& w : content.warnings)
        out << QStringLiteral("| ") + w;
    return out.join(' ');
}

// The cell is of type "s", so its value 0 is an index into the shared strings. "A1=found" appears
// only when the reader has located both the sheet and the strings part.
const QByteArray kOneCell = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
const QByteArray kOneString = "<si><t>found</t></si>";

// The one-sheet parts with every name passed through rename, and _rels/.rels as given.
Parts renamed(const std::function<QString(QString)>& rename, const QByteArray& rootRels)
{
    // The root relationships are recognised by the name before renaming, so they are replaced even
    // when rename changes that name too. The contents of the other parts stay as they were; the
    // workbook's own relationships use relative targets and so survive a move to another folder.
    Parts parts;
    for (const auto& p : XlsxFixture::oneSheetParts(kOneCell, kOneString))
        parts << qMakePair(rename(p.first),
                           p.first == QLatin1String("_rels/.rels") ? rootRels : p.second);
    return parts;
}

QByteArray officeDocumentAt(const QString& target)
{
    return XlsxFixture::relationshipsXml({{"rId1", "officeDocument", target}});
}

} // namespace

// Qt Test pairs each test slot with the slot of the same name ending in _data and runs the test
// once per row. The column names given there must match the QFETCH names.
class TestXlsxPackage : public QObject
{
    Q_OBJECT
private slots:
    // When this check fails Qt Test runs none of the test functions, so they may take the
    // directory for granted.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void partsThroughRelationships_data();
    void partsThroughRelationships();
    void otherDocumentsSayWhatTheyAre_data();
    void otherDocumentsSayWhatTheyAre();
    void entityDeclarationsRefused_data();
    void entityDeclarationsRefused();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Holds the files the tests write and deletes them when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestXlsxPackage::partsThroughRelationships_data()
{
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<QString>("expected");
    const auto same = [](QString n) { return n; };
    QTest::newRow("as written") << XlsxFixture::oneSheetParts(kOneCell, kOneString) << "A1=found";
    // Removing "xl/" turns xl/worksheets/sheet1.xml into worksheets/sheet1.xml, while _rels/.rels
    // has no such prefix and keeps its place.
    QTest::newRow("workbook at the root")
        << renamed([](QString n) { return n.remove(QStringLiteral("xl/")); },
                   officeDocumentAt("workbook.xml"))
        << "A1=found";
    // The leading slash makes the target count from the package root.
    QTest::newRow("workbook in another folder")
        << renamed([](QString n) { return n.replace(QStringLiteral("xl/"), "wtf/"); },
                   officeDocumentAt("/wtf/workbook.xml"))
        << "A1=found";
    // The entry names lose their forward slashes, but the targets inside the relationships keep
    // theirs, so the reader has to bring the two forms together.
    QTest::newRow("backslashes") << renamed([](QString n) { return n.replace('/', '\\'); },
                                            officeDocumentAt("xl/workbook.xml"))
                                 << "A1=found";
    // mid(1) drops the first part, which is _rels/.rels, so the empty bytes passed for it are
    // never written. The workbook must then be found at its usual place.
    QTest::newRow("no package relationships") << renamed(same, QByteArray()).mid(1) << "A1=found";
    // The relationships name parts under names of their own; the usual names are decoys.
    Parts elsewhere = XlsxFixture::oneSheetParts(kOneCell, "<si><t>decoy</t></si>");
    // Index 2 is xl/_rels/workbook.xml.rels in the list from oneSheetParts, so a change of order
    // there breaks this row. The first target climbs out of xl/ and has %20 for a space, giving
    // "data/my sheet.xml"; the second counts from the root. "A1=decoy" would mean that the usual
    // strings part was read.
    elsewhere[2].second =
        XlsxFixture::relationshipsXml({{"rId1", "worksheet", "../data/my%20sheet.xml"},
                                       {"rId2", "sharedStrings", "/strings/s.xml"}});
    elsewhere << qMakePair(QStringLiteral("data/my sheet.xml"), XlsxFixture::sheetOf(kOneCell))
              << qMakePair(QStringLiteral("strings/s.xml"),
                           XlsxFixture::sharedStringsOf(kOneString));
    QTest::newRow("parts named by relationships") << elsewhere << "A1=found";
    // xl/workbook.xml is still in the archive here. A relationship that names a missing part must
    // be reported, not covered up by falling back to the usual name.
    QTest::newRow("named part missing") << renamed(same, officeDocumentAt("wtf/workbook.xml"))
                                        << "error: not an .xlsx workbook (no wtf/workbook.xml)";
    // Readers that take the first or the last of two same-named entries disagree.
    Parts twice = XlsxFixture::oneSheetParts(kOneCell, kOneString);
    // The second entry is a sheet without rows: taking the first would give "A1=found", taking the
    // last no cells at all.
    twice << qMakePair(QStringLiteral("xl/worksheets/sheet1.xml"), XlsxFixture::sheetOf(""));
    QTest::newRow("two entries of one name")
        << twice << "error: the zip archive holds two entries named xl/worksheets/sheet1.xml";
    Parts spelled = XlsxFixture::oneSheetParts(kOneCell, kOneString);
    // This matches xl/sharedStrings.xml only once the backslash is turned and case is ignored. The
    // expected message shows the later entry's capitals, with the slash already turned.
    spelled << qMakePair(QStringLiteral("XL\\SharedStrings.xml"), QByteArray());
    QTest::newRow("two spellings of one name")
        << spelled << "error: the zip archive holds two entries named XL/SharedStrings.xml";
}

void TestXlsxPackage::partsThroughRelationships()
{
    QFETCH(Parts, parts);
    QFETCH(QString, expected);
    // The row's tag is part of the file name, so rows do not overwrite each other's workbooks.
    const QString file = path(QStringLiteral("rels-%1.xlsx").arg(QTest::currentDataTag()));
    QVERIFY(XlsxFixture::writeParts(file, parts));
    QCOMPARE(outcome(file), expected);
}

void TestXlsxPackage::otherDocumentsSayWhatTheyAre_data()
{
    QTest::addColumn<QByteArray>("bytes"); // the file itself, when not a package
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<QString>("expected");
    const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    QByteArray directory(512, '\0');
    const QByteArray name = "EncryptedPackage";
    // Puts the 16 characters in the even bytes 0 to 30 and leaves zeros between them, which is the
    // name in little-endian UTF-16.
    for (int i = 0; i < name.size(); ++i)
        directory[2 * i] = name.at(i);
    // 8 bytes plus 504 zeros fill 512, so the block holding the name starts at offset 512. The
    // next row has zeros in place of that name and must get the general message.
    QTest::newRow("password-protected") << ole + QByteArray(504, '\0') + directory << Parts()
                                        << "error: the workbook is encrypted (password-protected)";
    QTest::newRow("old binary") << ole + QByteArray(1024, '\0') << Parts()
                                << "error: not an .xlsx workbook (an OLE compound file, such as "
                                   "an .xls workbook)";
    // writeParts puts [Content_Types].xml in front of these parts, so mimetype is the second entry
    // and the reader cannot count on finding it first.
    auto odf = [](const char* kind) {
        return Parts{
            {QStringLiteral("mimetype"), QByteArray("application/vnd.oasis.opendocument.") + kind},
            {QStringLiteral("content.xml"), "<office:document-content/>"}};
    };
    QTest::newRow("OpenDocument spreadsheet")
        << QByteArray() << odf("spreadsheet")
        << "error: not an .xlsx workbook (an OpenDocument spreadsheet)";
    QTest::newRow("OpenDocument text") << QByteArray() << odf("text")
                                       << "error: not an .xlsx workbook (an OpenDocument text "
                                          "document)";
    // This row and the next use the same officeDocument relationship type as a workbook, so the
    // type cannot tell them apart; the target and its root element can.
    QTest::newRow("presentation")
        << QByteArray()
        << Parts{{"_rels/.rels", officeDocumentAt("ppt/presentation.xml")},
                 {"ppt/presentation.xml", "<p:presentation xmlns:p=\"urn:p\"/>"}}
        << "error: not an .xlsx workbook (a presentation)";
    QTest::newRow("Word document")
        << QByteArray()
        << Parts{{"_rels/.rels", officeDocumentAt("word/document.xml")},
                 {"word/document.xml", "<w:document xmlns:w=\"urn:w\"/>"}}
        << "error: not an .xlsx workbook (a Word document)";
}

void TestXlsxPackage::otherDocumentsSayWhatTheyAre()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Parts, parts);
    QFETCH(QString, expected);
    const QString file = path(QStringLiteral("other-%1.xlsx").arg(QTest::currentDataTag()));
    // Empty bytes mean that the row describes a package, to be built from its parts.
    if (bytes.isEmpty()) {
        QVERIFY(XlsxFixture::writeParts(file, parts));
    } else {
        // The file object lives in this inner block, so it is closed and its data flushed before
        // outcome() opens the same path.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QCOMPARE(outcome(file), expected);
}

void TestXlsxPackage::entityDeclarationsRefused_data()
{
    // Entities that expand to nothing pass Qt's expansion limit; each level costs four
    // times the one below, so this one part alone once took minutes.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("expected");
    // The cell is an index into the strings, so once that part is refused no text is left and the
    // expected outcome is the warning alone.
    QTest::newRow("shared strings")
        << "xl/sharedStrings.xml"
        << "| xl/sharedStrings.xml is malformed (line 1: a DTD declaring entities, which no "
           "workbook has)";
    QTest::newRow("sheet") << "xl/worksheets/sheet1.xml"
                           << "| xl/worksheets/sheet1.xml is malformed (line 1: a DTD declaring "
                              "entities, which no workbook has)";
    // Without its list of sheets the workbook still shows the usual first sheet.
    QTest::newRow("workbook") << "xl/workbook.xml"
                              << "A1=found | xl/workbook.xml is malformed (line 1: a DTD "
                                 "declaring entities, which no workbook has)";
    QTest::newRow("workbook relationships")
        << "xl/_rels/workbook.xml.rels"
        << "A1=found | xl/_rels/workbook.xml.rels is malformed (line 1: a DTD declaring "
           "entities, which no workbook has)";
    // The empty part name matches no entry, which sends the test to its other branch: a bare
    // DOCTYPE put into the sheet.
    QTest::newRow("a DTD without entities is harmless") << ""
                                                        << "A1=found";
}

void TestXlsxPackage::entityDeclarationsRefused()
{
    QFETCH(QString, part);
    QFETCH(QString, expected);
    // The chain starts from an empty entity and each level refers four times to the one below. e12
    // thus stands for 4^12, or 16,777,216, uses of e0 and still expands to no text.
    QByteArray dtd = "<!ENTITY e0 \"\">";
    for (int level = 1; level <= 12; ++level)
        dtd += QStringLiteral("<!ENTITY e%1 \"&e%2;&e%2;&e%2;&e%2;\">")
                   .arg(level)
                   .arg(level - 1)
                   .toUtf8();
    Parts parts = XlsxFixture::oneSheetParts(kOneCell, kOneString);
    for (auto& p : parts) {
        QByteArray& xml = p.second;
        // Finds the root element as the first "<" after the XML declaration. The part must have
        // that declaration and an attribute on its root, because the name is cut at the first
        // space: "<sst xmlns" gives "sst".
        const int root = xml.indexOf('<', xml.indexOf("?>"));
        const QByteArray name = xml.mid(root + 1, xml.indexOf(' ', root) - root - 1);
        if (p.first == part)
            xml.insert(xml.indexOf('>', root) + 1, "&e12;")
                .insert(root, "<!DOCTYPE " + name + " [" + dtd + "]>");
        else if (part.isEmpty() && p.first == QLatin1String("xl/worksheets/sheet1.xml"))
            xml.insert(root, "<!DOCTYPE " + name + ">");
    }
    const QString file = path(QStringLiteral("entities-%1.xlsx").arg(QTest::currentDataTag()));
    QVERIFY(XlsxFixture::writeParts(file, parts));
    QCOMPARE(outcome(file), expected);
}

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestXlsxPackage)
#include "tst_xlsxpackage.moc"
