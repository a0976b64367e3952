// Workbooks read for real: custom document properties through the automation
// interface, the first sheet's cells, and workbooks that are broken in various ways.

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kcoredocumentimpl.h"
#include "kxlsxreader.h"
#include "xlsxfixture.h"

namespace
{

// The length comes from the BSTR itself, so the text needs no terminator and may hold embedded
// nulls. The QString is a copy and outlives the BSTR.
QString bstrText(BSTR b)
{
    return QString::fromUtf16(b, int(SysStringLen(b)));
}

// Owns the one reference that open() hands back and gives it up when the test leaves its scope,
// also when a failing QVERIFY returns early. A copy would release the same reference twice, so
// keep it a plain local.
struct DocRef {
    KCoreDocument* doc = nullptr;
    ~DocRef()
    {
        if (doc)
            doc->Release();
    }
};

// Every property of the document as the automation calls give it.
struct Seen {
    QString name;
    // Kept beside the value because VT_R8 and VT_DATE both arrive as a double and could not be
    // told apart afterwards.
    VARTYPE vt;
    QVariant value;
};

// Walks the collection as an automation client would: count, item by index, then name and value of
// each item. A collection that cannot be had gives an empty list, and an item that cannot be had
// is skipped, so callers check the size as well as the entries.
QList<Seen> readAll(IKCoreDocument* doc)
{
    QList<Seen> out;
    IKDocumentProperties* props = nullptr;
    if (FAILED(doc->get_CustomDocumentProperties(&props)) || !props)
        return out;
    // Starts below the first index, so the loop runs zero times if get_Count leaves it untouched.
    LONG count = -1;
    props->get_Count(&count);
    // Automation collections count from 1, so the last valid index is the count itself.
    for (LONG i = 1; i <= count; ++i) {
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = i;
        IKDocumentProperty* item = nullptr;
        if (FAILED(props->get_Item(index, &item)) || !item)
            continue;
        BSTR name = nullptr;
        item->get_Name(&name);
        VARIANT v;
        VariantInit(&v);
        item->get_Value(&v);
        QVariant value;
        // The active union member follows from vt, so vt has to be looked at before any member is
        // read.
        switch (v.vt) {
        case VT_BSTR:
            value = bstrText(v.bstrVal);
            break;
        case VT_I4:
            value = v.lVal;
            break;
        case VT_R8:
        // A VT_DATE is also a double, counting days, so it shares dblVal with VT_R8.
        case VT_DATE:
            value = v.dblVal;
            break;
        case VT_BOOL:
            // VARIANT_TRUE is -1, not 1, so the value is compared with the constant.
            value = v.boolVal == VARIANT_TRUE;
            break;
        // VT_EMPTY ends here and leaves value an invalid QVariant, which is what the rows without
        // a value in propertyTypes_data expect.
        default:
            break;
        }
        // Copies name and value into Qt types before the next lines free the BSTRs behind them.
        out.append({bstrText(name), v.vt, value});
        VariantClear(&v);
        SysFreeString(name);
        item->Release();
    }
    props->Release();
    return out;
}

} // namespace

// Qt Test runs the private slots and feeds each test from the slot of the same name ending in
// _data, once per row. The tests share only the temporary folder. Each writes its own file name
// there, often built from the row's tag, so a tag must not contain a slash.
class TestXlsxReader : public QObject
{
    Q_OBJECT
private slots:
    // Runs before the other slots. If it fails, Qt Test skips them, so no test works with a folder
    // that was never made.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void propertyTypes_data();
    void propertyTypes();
    void orderAndRepeatedNames();
    void itemIndexing();
    void sheetCells();
    void badWorkbooks_data();
    void badWorkbooks();
    void malformedCustomXmlOpensWithoutProperties_data();
    void malformedCustomXmlOpensWithoutProperties();
    void columnNames();
    void stringItems_data();
    void stringItems();
    void nestedDeeperThanAnyWorkbook_data();
    void nestedDeeperThanAnyWorkbook();
    void cellReferencesBeyondTheSheet();
    void oversizedEntries_data();
    void oversizedEntries();
    void unreadableFileSaysWhy();
    void readsFromADevice();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Deletes the folder and the workbooks in it when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Each row gives a property's element name and text, then the variant type and value that must
// come out. Text that does not fit its type changes the variant type, but the property itself must
// still be listed.
void TestXlsxReader::propertyTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("vt");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("lpwstr") << "lpwstr"
                            << "20230817" << int(VT_BSTR) << QVariant("20230817");
    QTest::newRow("lpstr") << "lpstr"
                           << "abc" << int(VT_BSTR) << QVariant("abc");
    QTest::newRow("empty string") << "lpwstr"
                                  << "" << int(VT_BSTR) << QVariant("");
    QTest::newRow("unicode") << "lpwstr" << QString::fromUtf8("预算 ✓") << int(VT_BSTR)
                             << QVariant(QString::fromUtf8("预算 ✓"));
    QTest::newRow("i4") << "i4"
                        << "-42" << int(VT_I4) << QVariant(-42);
    QTest::newRow("int") << "int"
                         << "100001" << int(VT_I4) << QVariant(100001);
    // The whole text has to be a number: "12x" must not come out as 12, it gives an empty variant.
    QTest::newRow("i4 not a number") << "i4"
                                     << "12x" << int(VT_EMPTY) << QVariant();
    QTest::newRow("r8") << "r8"
                        << "2.5" << int(VT_R8) << QVariant(2.5);
    QTest::newRow("bool true") << "bool"
                               << "true" << int(VT_BOOL) << QVariant(true);
    QTest::newRow("bool 0") << "bool"
                            << "0" << int(VT_BOOL) << QVariant(false);
    // 2024-01-01T12:00:00Z is 45292.5 days after 1899-12-30.
    QTest::newRow("filetime") << "filetime"
                              << "2024-01-01T12:00:00Z" << int(VT_DATE) << QVariant(45292.5);
    // Unlike a bad number, a bad date keeps its text and comes out as a string.
    QTest::newRow("filetime unparsable") << "filetime"
                                         << "yesterday" << int(VT_BSTR) << QVariant("yesterday");
    // A type the reader does not convert gives an empty variant, even though "12.5" would parse as
    // a number.
    QTest::newRow("other type") << "cy"
                                << "12.5" << int(VT_EMPTY) << QVariant();
}

// Writes a workbook with the single property "P", opens it as a document and reads the property
// back through the automation calls.
void TestXlsxReader::propertyTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(int, vt);
    QFETCH(QVariant, value);
    XlsxFixture::Workbook wb;
    wb.properties = {{QStringLiteral("P"), type, text}};
    const QString file = path(QStringLiteral("types-%1.xlsx").arg(QTest::currentDataTag()));
    QVERIFY(XlsxFixture::write(file, wb));
    QString error;
    DocRef ref{KCoreDocument::open(file, &error)};
    QVERIFY2(ref.doc, qPrintable(error));
    // Holds for the unparsable rows too: a value that cannot be converted is not worth a warning.
    QVERIFY(ref.doc->content().warnings.isEmpty());
    const auto seen = readAll(ref.doc);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).name, QStringLiteral("P"));
    QCOMPARE(int(seen.at(0).vt), vt);
    // Doubles are compared with a small tolerance, since a date such as 45292.5 is calculated from
    // a time stamp and need not match to the last bit.
    if (value.type() == QVariant::Double)
        QVERIFY(qAbs(seen.at(0).value.toDouble() - value.toDouble()) < 1e-9);
    else
        QCOMPARE(seen.at(0).value, value);
}

void TestXlsxReader::orderAndRepeatedNames()
{
    XlsxFixture::Workbook wb;
    wb.properties = {{"Zeta", "lpwstr", "1"},
                     {"ZEOOpalTemplateID", "lpwstr", "200001"},
                     {"Alpha", "i4", "7"},
                     {"ZEOOpalTemplateID", "lpwstr", "300001"}};
    const QString file = path(QStringLiteral("order.xlsx"));
    QVERIFY(XlsxFixture::write(file, wb));
    // The error text is optional, so a null pointer is passed here.
    DocRef ref{KCoreDocument::open(file, nullptr)};
    QVERIFY(ref.doc);
    const auto seen = readAll(ref.doc);
    QStringList names;
    for (const Seen& s : seen)
        names << s.name;
    // The file's order, not sorted, and both repeated entries kept.
    QCOMPARE(names, QStringList({"Zeta", "ZEOOpalTemplateID", "Alpha", "ZEOOpalTemplateID"}));
    // Both entries share one name, so only their values show that neither took the other's place:
    // 200001 was written second and 300001 fourth.
    QCOMPARE(seen.at(1).value.toString(), QStringLiteral("200001"));
    QCOMPARE(seen.at(3).value.toString(), QStringLiteral("300001"));
}

// Asks a collection of two for indexes inside and outside its range, and with different variant
// types.
void TestXlsxReader::itemIndexing()
{
    XlsxFixture::Workbook wb;
    wb.properties = {{"A", "lpwstr", "x"}, {"B", "lpwstr", "y"}};
    const QString file = path(QStringLiteral("index.xlsx"));
    QVERIFY(XlsxFixture::write(file, wb));
    DocRef ref{KCoreDocument::open(file, nullptr)};
    QVERIFY(ref.doc);
    IKDocumentProperties* props = nullptr;
    QCOMPARE(ref.doc->get_CustomDocumentProperties(&props), S_OK);
    QVERIFY(props);
    LONG count = 0;
    QCOMPARE(props->get_Count(&count), S_OK);
    QCOMPARE(count, LONG(2));
    struct Case {
        VARTYPE vt;
        int index;
        bool found;
    };
    // With two items, indexes 1 and 2 are found while 0, 3 and -1 are not. A 16-bit index works
    // like a 32-bit one, but a string is refused, so there is no lookup by name.
    for (const Case& c :
         {Case{VT_I4, 0, false}, Case{VT_I4, 1, true}, Case{VT_I4, 2, true}, Case{VT_I4, 3, false},
          Case{VT_I4, -1, false}, Case{VT_I2, 2, true}, Case{VT_BSTR, 1, false}}) {
        VARIANT index;
        VariantInit(&index);
        index.vt = c.vt;
        // Fills the union member that belongs to vt, as get_Item can only tell from vt which one
        // to read.
        if (c.vt == VT_I2)
            index.iVal = int16_t(c.index);
        else if (c.vt == VT_I4)
            index.lVal = c.index;
        else
            index.bstrVal = nullptr;
        // Starts as a non-null dummy, so a miss that leaves the pointer untouched is noticed. The
        // two QCOMPAREs return on a mismatch, so Release below is reached only with a pointer that
        // get_Item has set.
        IKDocumentProperty* item = reinterpret_cast<IKDocumentProperty*>(0x1);
        const HRESULT hr = props->get_Item(index, &item);
        QCOMPARE(SUCCEEDED(hr), c.found);
        QCOMPARE(item != nullptr, c.found); // a miss also clears the out pointer
        if (item)
            item->Release();
    }
    props->Release();
}

// Reads a generated sheet through the reader alone, without a document around it. The cells mix
// shared strings with a plain number, since the fixture stores "1200.5" as a number and the other
// texts in the shared string table.
void TestXlsxReader::sheetCells()
{
    XlsxFixture::Workbook wb;
    wb.withCustomXml = false;
    wb.cells = {
        {"A1", "Item"}, {"B1", "Amount"}, {"A2", "Rent"}, {"B2", "1200.5"}, {"AA10", "far"}};
    const QString file = path(QStringLiteral("cells.xlsx"));
    QVERIFY(XlsxFixture::write(file, wb));
    KXlsxContent content;
    QString error;
    QVERIFY2(KXlsxReader::read(file, &content, &error), qPrintable(error));
    QVERIFY(content.properties.isEmpty());
    // No custom.xml is worth a note, not a warning.
    QVERIFY(content.warnings.isEmpty());
    QCOMPARE(content.notes, QStringList("no docProps/custom.xml; no custom properties"));
    QCOMPARE(content.sheetName, QStringLiteral("Budget"));
    // Keyed by cell reference, so the checks do not depend on the order of the cells. Rows and
    // columns count from 0 in KSheetCell, hence the + 1 for the row.
    QHash<QString, QString> byRef;
    for (const KSheetCell& c : content.cells)
        byRef.insert(KXlsxReader::columnName(c.column) + QString::number(c.row + 1), c.text);
    QCOMPARE(byRef.value("A1"), QStringLiteral("Item"));
    QCOMPARE(byRef.value("B2"), QStringLiteral("1200.5"));
    QCOMPARE(byRef.value("AA10"), QStringLiteral("far"));
    // The counts reach from A1 to the furthest cell, not just over the filled ones: AA10 has row
    // index 9 and column index 26, which gives 10 rows and 27 columns.
    QCOMPARE(content.rowCount, 10);
    QCOMPARE(content.columnCount, 27);
}

// Pairs each kind of broken file with a part of the message it must produce. The kind picks the
// branch in badWorkbooks() that builds the file.
void TestXlsxReader::badWorkbooks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << "missing"
                             << "no such file";
    QTest::newRow("not a zip") << "text"
                               << "not a zip";
    QTest::newRow("empty file") << "empty"
                                << "not a zip";
    QTest::newRow("zip without workbook") << "noworkbook"
                                          << "no xl/workbook.xml";
    QTest::newRow("directory") << "dir"
                               << "a folder, not a file";
    // A pipe is refused at once, not waited on for a writer.
    QTest::newRow("fifo") << "fifo"
                          << "not a regular file";
    QTest::newRow("damaged zip") << "truncated"
                                 << "the zip archive is damaged";
}

// Builds the broken file, then expects open() to return null and to say why. The kind "missing"
// has no branch, so nothing is created at its path.
void TestXlsxReader::badWorkbooks()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString file = path(QStringLiteral("bad-%1.xlsx").arg(kind));
    if (kind == "text" || kind == "empty") {
        // Closed at the end of this block, so the bytes are on disk before open() looks at the
        // file. For "empty" nothing is written and the file stays at zero bytes.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == "text")
            f.write("Item,Amount\nRent,1200\n");
    } else if (kind == "noworkbook") {
        XlsxFixture::Workbook wb;
        wb.withWorkbookXml = false;
        QVERIFY(XlsxFixture::write(file, wb));
    } else if (kind == "dir") {
        QVERIFY(QDir().mkpath(file));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (kind == "truncated") {
        // A real workbook cut before its central directory.
        XlsxFixture::Workbook wb;
        wb.cells = {{"A1", "x"}};
        QVERIFY(XlsxFixture::write(file, wb));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 2));
    }
    QString error;
    KCoreDocument* doc = KCoreDocument::open(file, &error);
    QVERIFY(!doc);
    // Only a part of the message is compared: "not a zip", for instance, is found in "not an .xlsx
    // workbook (not a zip archive)".
    QVERIFY2(error.contains(expected), qPrintable(error));
}

void TestXlsxReader::malformedCustomXmlOpensWithoutProperties_data()
{
    QTest::addColumn<QByteArray>("xml");
    // The cut comes inside the value, after the name has been read, so a half-read property must
    // not show up either.
    QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?><Properties><property "
                                             "name=\"ZEOOpalTemplateID\"><vt:lpwstr>2023");
    QTest::newRow("not xml") << QByteArray("\x01\x02garbage");
    // Well-formed XML, yet with another root element it is reported as malformed like the rest.
    QTest::newRow("wrong root") << QByteArray("<?xml version=\"1.0\"?><Other/>");
    QTest::newRow("unclosed tag") << QByteArray(
        "<Properties xmlns:vt=\"urn:x\"><property name=\"A\"><vt:lpwstr>1</vt:i4></property>"
        "</Properties>");
}

// Damage in custom.xml must cost only the properties: the document still opens, gives one warning
// and keeps its cells.
void TestXlsxReader::malformedCustomXmlOpensWithoutProperties()
{
    QFETCH(QByteArray, xml);
    XlsxFixture::Workbook wb;
    wb.rawCustomXml = xml;
    wb.cells = {{"A1", "still here"}};
    const QString file = path(QStringLiteral("malformed-%1.xlsx").arg(QTest::currentDataTag()));
    QVERIFY(XlsxFixture::write(file, wb));
    QString error;
    DocRef ref{KCoreDocument::open(file, &error)};
    QVERIFY2(ref.doc, qPrintable(error));
    QVERIFY(readAll(ref.doc).isEmpty());
    QCOMPARE(ref.doc->content().warnings.size(), 1);
    QVERIFY(ref.doc->content().warnings.at(0).contains("custom.xml is malformed"));
    // value(0) gives a default cell when the list is empty, so a lost sheet fails the comparison
    // instead of stopping the program in an assert.
    QCOMPARE(ref.doc->content().cells.value(0).text, QStringLiteral("still here"));
}

void TestXlsxReader::columnNames()
{
    // These indexes lie where the name changes its last letter back to A or gets longer: 25 is Z
    // and 26 AA, 51 is AZ and 52 BA, 701 is ZZ and 702 AAA. 16383 is XFD, the last column of a
    // sheet.
    for (int c : {0, 25, 26, 51, 52, 701, 702, 16383}) {
        const QString name = KXlsxReader::columnName(c);
        QCOMPARE(KXlsxReader::columnIndex(name), c);
    }
    QCOMPARE(KXlsxReader::columnName(0), QStringLiteral("A"));
    QCOMPARE(KXlsxReader::columnName(27), QStringLiteral("AB"));
    // A digit in front of the letters makes it no column name, which is reported as -1.
    QCOMPARE(KXlsxReader::columnIndex("1A"), -1);
}

namespace
{

const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Puts the rows into the sheet exactly as given, without checking or closing anything, so a test
// can also pass broken XML. The leading QByteArray is needed because two plain literals cannot be
// joined with +.
QByteArray sheetWith(const QByteArray& rows)
{
    return QByteArray("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMain + "\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

// Wraps inner in depth elements of one name: nested("b", 2, "x") gives <b><b>x</b></b>. Each
// closing tag repeats the whole name, so the name cannot carry attributes.
QByteArray nested(const QByteArray& name, int depth, const QByteArray& inner)
{
    return ("<" + name + ">").repeated(depth) + inner + ("</" + name + ">").repeated(depth);
}

} // namespace

void TestXlsxReader::stringItems_data()
{
    // Where the string is (a shared <si> or an inline <is>), its XML, the cell's text.
    QTest::addColumn<bool>("shared");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("text");
    // Every case runs once as a shared and once as an inline string, and both must give the same
    // text.
    for (bool shared : {true, false}) {
        const QByteArray tag = shared ? "si" : "is";
        const QByteArray where = shared ? "shared " : "inline ";
        auto row = [&](const char* name, const QByteArray& body, const QString& text) {
            QTest::newRow(where + name)
                << shared << "<" + tag + ">" + body + "</" + tag + ">" << text;
        };
        row("plain", "<t>Rent</t>", "Rent");
        // As some programs write them: white space between the elements is no text.
        row("pretty-printed", "\n    <t>Rent</t>\n  ", "Rent");
        // The space before "rest" lies inside a <t> and is kept, while the line breaks and indents
        // between the runs are dropped.
        row("pretty-printed rich text",
            "\n  <r>\n    <rPr><b/></rPr>\n    <t>Bold</t>\n  </r>\n  <r><t "
            "xml:space=\"preserve\"> "
            "rest</t></r>\n",
            "Bold rest");
        // The text in <rPh> is a reading aid, so "kanji" must not be added to the cell's text.
        row("phonetic run left out",
            "<t>\xe6\xbc\xa2\xe5\xad\x97</t><rPh sb=\"0\" eb=\"2\"><t>kanji</t></rPh>",
            QString::fromUtf8("\xe6\xbc\xa2\xe5\xad\x97"));
        // Text nested in elements (as deep as a workbook may go) still counts.
        row("nested in t", "<t>" + nested("b", 200, "deep") + "</t>", "deep");
        // For the inline form this makes 206 levels: worksheet, sheetData, row, c and is, then 200
        // times r, then t. That stays under the limit of 256 named in the warnings of the next
        // test.
        row("nested around t", nested("r", 200, "<t>deep</t>"), "deep");
    }
}

void TestXlsxReader::stringItems()
{
    QFETCH(bool, shared);
    QFETCH(QByteArray, item);
    QFETCH(QString, text);
    XlsxFixture::Workbook wb;
    wb.withCustomXml = false;
    if (shared) {
        wb.rawSharedStringsXml =
            QByteArray("<?xml version=\"1.0\"?><sst xmlns=\"") + kMain + "\">" + item + "</sst>";
        // A cell of type "s" holds an index into the string table, here 0 for its only item.
        wb.rawSheetXml = sheetWith("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
    } else {
        // The line breaks around the item put white space directly inside the cell, which must not
        // become part of its text either.
        wb.rawSheetXml = sheetWith("<row r=\"1\">\n  <c r=\"A1\" t=\"inlineStr\">\n  " + item +
                                   "\n  </c>\n</row>");
    }
    const QString file = path(QStringLiteral("strings-%1.xlsx").arg(QTest::currentDataTag()));
    QVERIFY(XlsxFixture::write(file, wb));
    KXlsxContent content;
    QString error;
    QVERIFY2(KXlsxReader::read(file, &content, &error), qPrintable(error));
    QVERIFY2(content.warnings.isEmpty(), qPrintable(content.warnings.join('\n')));
    QCOMPARE(content.cells.size(), 1);
    QCOMPARE(content.cells.at(0).text, text);
}

void TestXlsxReader::nestedDeeperThanAnyWorkbook_data()
{
    // Which part, its XML, what the reader says. A hundred thousand levels once overflowed
    // the stack; ten million (30 MB, a few kilobytes zipped) took gigabytes to hold open.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("warning");
    const QByteArray sst = QByteArray("<?xml version=\"1.0\"?><sst xmlns=\"") + kMain + "\">";
    const QString sharedBad = "xl/sharedStrings.xml is malformed (line 1: elements nested "
                              "deeper than 256)";
    const QString sheetBad = "xl/worksheets/sheet1.xml is malformed (line 1: elements nested "
                             "deeper than 256)";
    QTest::newRow("shared string, in t")
        << "xl/sharedStrings.xml"
        << sst + "<si><t>" + nested("b", 100000, "deep") + "</t></si></sst>" << sharedBad;
    QTest::newRow("shared string, around t")
        << "xl/sharedStrings.xml"
        << sst + "<si>" + nested("r", 100000, "<t>deep</t>") + "</si></sst>" << sharedBad;
    QTest::newRow("inline string")
        << "xl/worksheets/sheet1.xml"
        << sheetWith("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" +
                     nested("r", 100000, "<t>deep</t>") + "</is></c></row>")
        << sheetBad;
    // The tags are never closed. The reader has to stop at the depth limit, long before it could
    // notice that.
    QTest::newRow("sheet, ten million")
        << "xl/worksheets/sheet1.xml" << sheetWith(QByteArray("<b>").repeated(10000000))
        << sheetBad;
    QTest::newRow("custom properties")
        << "docProps/custom.xml"
        << "<Properties><property name=\"P\"><lpwstr>" + nested("b", 100000, "x") +
               "</lpwstr></property></Properties>"
        << "docProps/custom.xml is malformed (line 1: elements nested deeper than 256); opened "
           "without custom properties";
}

// Puts the deep XML into one part of an otherwise ordinary workbook. Reading must still succeed,
// with one warning that names the part.
void TestXlsxReader::nestedDeeperThanAnyWorkbook()
{
    QFETCH(QString, part);
    QFETCH(QByteArray, xml);
    QFETCH(QString, warning);
    XlsxFixture::Workbook wb;
    wb.cells = {{"A1", "kept"}};
    if (part == "xl/sharedStrings.xml")
        wb.rawSharedStringsXml = xml;
    else if (part == "docProps/custom.xml")
        wb.rawCustomXml = xml;
    else
        wb.rawSheetXml = xml;
    const QString file = path(QStringLiteral("nested-%1.xlsx").arg(QTest::currentDataTag()));
    QVERIFY(XlsxFixture::write(file, wb));
    xml.clear();
    // ru_maxrss is the highest memory use so far, in KiB on Linux. It is taken after the workbook
    // is written, so the cost of building the file is not counted, and the limit of 300 * 1024
    // means 300 MiB.
    struct rusage before;
    ::getrusage(RUSAGE_SELF, &before);
    KXlsxContent content;
    QString error;
    QVERIFY2(KXlsxReader::read(file, &content, &error), qPrintable(error));
    struct rusage after;
    ::getrusage(RUSAGE_SELF, &after);
    // Peak memory grows by the part's text at most, not by what its nesting would hold.
    QVERIFY2(
        after.ru_maxrss - before.ru_maxrss < 300 * 1024,
        qPrintable(QStringLiteral("%1 MB more").arg((after.ru_maxrss - before.ru_maxrss) / 1024)));
    QCOMPARE(content.warnings, QStringList(warning));
}

void TestXlsxReader::cellReferencesBeyondTheSheet()
{
    XlsxFixture::Workbook wb;
    wb.withCustomXml = false;
    // The last cell of a sheet is kept; references past it (one as far as a row number
    // can go, one past the last column) are left out, with one warning. A row without
    // a number after the last one does not count on past it either.
    wb.rawSheetXml =
        sheetWith("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>"
                  "<row r=\"2147483647\"><c r=\"A2147483647\"><v>2</v></c></row>"
                  "<row r=\"3\"><c r=\"B+3\"><v>4</v></c><c r=\"XFE3\"><v>3</v></c></row>"
                  "<row r=\"1048576\"/><row><c><v>5</v></c></row>");
    const QString file = path(QStringLiteral("far.xlsx"));
    QVERIFY(XlsxFixture::write(file, wb));
    KXlsxContent content;
    QString error;
    QVERIFY2(KXlsxReader::read(file, &content, &error), qPrintable(error));
    QHash<QString, QString> byRef;
    for (const KSheetCell& c : content.cells)
        byRef.insert(KXlsxReader::columnName(c.column) + QString::number(c.row + 1), c.text);
    // "B+3" is no reference, so the cell goes where it stands in its row: first.
    QCOMPARE(byRef, (QHash<QString, QString>{{"XFD1048576", "1"}, {"A3", "4"}}));
    // The kept corner cell alone sets the size: row index 1048575 and column index 16383, each
    // plus one. The cells left out must not enlarge it.
    QCOMPARE(content.rowCount, 1048576);
    QCOMPARE(content.columnCount, 16384);
    // The three are A2147483647, XFE3 and the cell in the unnumbered row, which would be row
    // 1048577.
    QCOMPARE(content.warnings, QStringList("3 cell(s) beyond row 1048576 or column XFD left out"));
}

// The prefix in the last column tells how bad the damage is: without the workbook part the file
// does not open, while a lost sheet or string table only gives a warning.
void TestXlsxReader::oversizedEntries_data()
{
    // Which part is oversized, its declared size, how many MiB it truly inflates to,
    // and what the reader says.
    QTest::addColumn<QString>("part");
    QTest::addColumn<quint64>("declared");
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<QString>("expected");
    // A zip64 size of 2^63 is negative as a signed number; the stream behind it really
    // inflates past what a QByteArray holds.
    QTest::newRow("workbook 2^63") << "xl/workbook.xml" << (quint64(1) << 63) << 2600
                                   << "error: xl/workbook.xml is larger than 128 MB";
    // All bits set, which would be -1 if the size were taken as a signed number.
    QTest::newRow("sheet 2^64-1") << "xl/worksheets/sheet1.xml" << ~quint64(0) << 2600
                                  << "warning: the first worksheet (xl/worksheets/sheet1.xml) "
                                     "cannot be read";
    // Declared and true size agree here, at 135266304 bytes, just one MiB over the limit.
    QTest::newRow("shared strings 129 MiB")
        << "xl/sharedStrings.xml" << quint64(129) * 1024 * 1024 << 129
        << "warning: xl/sharedStrings.xml cannot be read";
}

void TestXlsxReader::oversizedEntries()
{
    QFETCH(QString, part);
    QFETCH(quint64, declared);
    QFETCH(int, megabytes);
    QFETCH(QString, expected);
    // Takes the small valid workbook and swaps the named part for the oversized one. The shared
    // strings are not among its entries, so there the part is simply added.
    QList<XlsxFixture::RawEntry> entries;
    for (const XlsxFixture::RawEntry& e : XlsxFixture::workbookEntries())
        if (e.name != part)
            entries << e;
    XlsxFixture::RawEntry bomb;
    bomb.name = part;
    bomb.data = XlsxFixture::deflatedZeros(megabytes);
    bomb.deflated = true;
    bomb.declaredSize = declared;
    // The 64-bit size fields are needed because 2^63 and 2^64-1 do not fit the 32-bit ones.
    bomb.zip64 = true;
    entries << bomb;
    const QString file = path(QStringLiteral("bomb-%1.xlsx").arg(QTest::currentDataTag()));
    QVERIFY(XlsxFixture::writeRaw(file, entries));
    // Makes sure the archive itself is small, so the refusal cannot come from the size of the file
    // on disk.
    QVERIFY(QFileInfo(file).size() < 4 * 1024 * 1024);
    KXlsxContent content;
    QString error;
    QElapsedTimer timer;
    // Started after the file is written, so only the reading is timed.
    timer.start();
    const bool opened = KXlsxReader::read(file, &content, &error);
    // Puts success or failure and all the messages into one text. The comparison then also catches
    // an extra warning and shows what really happened.
    const QString seen = opened ? QStringLiteral("warning: ") + content.warnings.join('|')
                                : QStringLiteral("error: ") + error;
    QCOMPARE(seen, expected);
    // Refused by its declared size: nothing was inflated.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestXlsxReader::unreadableFileSaysWhy()
{
    XlsxFixture::Workbook wb;
    const QString file = path(QStringLiteral("private.xlsx"));
    QVERIFY(XlsxFixture::write(file, wb));
    QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
    QString error;
    // Permission bits bind an ordinary user, so the check can run directly in this process.
    if (::geteuid() != 0) {
        KXlsxContent content;
        QVERIFY(!KXlsxReader::read(file, &content, &error));
        QCOMPARE(error, QStringLiteral("permission denied"));
        return;
    }
    // Root reads everything: ask as an ordinary user, in a child process, who may pass
    // through the folder but not read the file.
    QVERIFY(
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther));
    // The child cannot report through QCOMPARE, whose result would stay in its own copy of the
    // process, so it sends the reader's message back through a pipe.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(fds[0]);
        // Stays as it is when the ids cannot be changed, and the comparison in the parent then
        // fails with this text.
        QByteArray answer = "no user";
        // The group goes first: once the user is no longer root, setgid would be refused.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            KXlsxContent c;
            QString why;
            answer = KXlsxReader::read(file, &c, &why) ? "opened" : why.toUtf8();
        }
        (void)!::write(fds[1], answer.constData(), size_t(answer.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    char buffer[256];
    // Returns once the child has written its answer, or with 0 when the child ends without one,
    // because the parent has closed its own write end. An error gives -1, which qMax below turns
    // into an empty text.
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    // Collects the ended child so that it does not stay behind as a zombie.
    int status = 0;
    ::waitpid(child, &status, 0);
    QCOMPARE(QString::fromUtf8(buffer, int(qMax<ssize_t>(n, 0))),
             QStringLiteral("permission denied"));
}

void TestXlsxReader::readsFromADevice()
{
    XlsxFixture::Workbook wb;
    wb.cells = {{"B2", "from memory"}};
    const QString file = path(QStringLiteral("memory.xlsx"));
    QVERIFY(XlsxFixture::write(file, wb));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // QBuffer works on the array it is given and makes no copy, so bytes has to outlive the read.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    KXlsxContent content;
    QString error;
    QVERIFY2(KXlsxReader::read(&buffer, &content, &error), qPrintable(error));
    QCOMPARE(content.cells.value(0).text, QStringLiteral("from memory"));
    QByteArray text("not a zip at all");
    QBuffer other(&text);
    QVERIFY(other.open(QIODevice::ReadOnly));
    // Reuses content and error from the successful read, so the message compared below must have
    // been set by this call.
    QVERIFY(!KXlsxReader::read(&other, &content, &error));
    QCOMPARE(error, QStringLiteral("not an .xlsx workbook (not a zip archive)"));
}

// Needs no display, as it sets up a QCoreApplication only. The .moc file is included because a
// class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
