// Workbooks read for real: custom document properties through the automation
// interface, the first sheet's cells, and workbooks that are broken in various ways.

#include <QTemporaryDir>
#include <QtTest>

#include "kcoredocumentimpl.h"
#include "kxlsxreader.h"
#include "xlsxfixture.h"

namespace
{

QString bstrText(BSTR b)
{
    return QString::fromUtf16(b, int(SysStringLen(b)));
}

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
    VARTYPE vt;
    QVariant value;
};

QList<Seen> readAll(IKCoreDocument* doc)
{
    QList<Seen> out;
    IKDocumentProperties* props = nullptr;
    if (FAILED(doc->get_CustomDocumentProperties(&props)) || !props)
        return out;
    LONG count = -1;
    props->get_Count(&count);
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
        switch (v.vt) {
        case VT_BSTR:
            value = bstrText(v.bstrVal);
            break;
        case VT_I4:
            value = v.lVal;
            break;
        case VT_R8:
        case VT_DATE:
            value = v.dblVal;
            break;
        case VT_BOOL:
            value = v.boolVal == VARIANT_TRUE;
            break;
        default:
            break;
        }
        out.append({bstrText(name), v.vt, value});
        VariantClear(&v);
        SysFreeString(name);
        item->Release();
    }
    props->Release();
    return out;
}

} // namespace

class TestXlsxReader : public QObject
{
    Q_OBJECT
private slots:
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

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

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
    QTest::newRow("filetime unparsable") << "filetime"
                                         << "yesterday" << int(VT_BSTR) << QVariant("yesterday");
    QTest::newRow("other type") << "cy"
                                << "12.5" << int(VT_EMPTY) << QVariant();
}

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
    QVERIFY(ref.doc->content().warnings.isEmpty());
    const auto seen = readAll(ref.doc);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).name, QStringLiteral("P"));
    QCOMPARE(int(seen.at(0).vt), vt);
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
    DocRef ref{KCoreDocument::open(file, nullptr)};
    QVERIFY(ref.doc);
    const auto seen = readAll(ref.doc);
    QStringList names;
    for (const Seen& s : seen)
        names << s.name;
    // The file's order, not sorted, and both repeated entries kept.
    QCOMPARE(names, QStringList({"Zeta", "ZEOOpalTemplateID", "Alpha", "ZEOOpalTemplateID"}));
    QCOMPARE(seen.at(1).value.toString(), QStringLiteral("200001"));
    QCOMPARE(seen.at(3).value.toString(), QStringLiteral("300001"));
}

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
    for (const Case& c :
         {Case{VT_I4, 0, false}, Case{VT_I4, 1, true}, Case{VT_I4, 2, true}, Case{VT_I4, 3, false},
          Case{VT_I4, -1, false}, Case{VT_I2, 2, true}, Case{VT_BSTR, 1, false}}) {
        VARIANT index;
        VariantInit(&index);
        index.vt = c.vt;
        if (c.vt == VT_I2)
            index.iVal = int16_t(c.index);
        else if (c.vt == VT_I4)
            index.lVal = c.index;
        else
            index.bstrVal = nullptr;
        IKDocumentProperty* item = reinterpret_cast<IKDocumentProperty*>(0x1);
        const HRESULT hr = props->get_Item(index, &item);
        QCOMPARE(SUCCEEDED(hr), c.found);
        QCOMPARE(item != nullptr, c.found); // a miss also clears the out pointer
        if (item)
            item->Release();
    }
    props->Release();
}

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
    QHash<QString, QString> byRef;
    for (const KSheetCell& c : content.cells)
        byRef.insert(KXlsxReader::columnName(c.column) + QString::number(c.row + 1), c.text);
    QCOMPARE(byRef.value("A1"), QStringLiteral("Item"));
    QCOMPARE(byRef.value("B2"), QStringLiteral("1200.5"));
    QCOMPARE(byRef.value("AA10"), QStringLiteral("far"));
    QCOMPARE(content.rowCount, 10);
    QCOMPARE(content.columnCount, 27);
}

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
                               << "not a file";
}

void TestXlsxReader::badWorkbooks()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString file = path(QStringLiteral("bad-%1.xlsx").arg(kind));
    if (kind == "text" || kind == "empty") {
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
    }
    QString error;
    KCoreDocument* doc = KCoreDocument::open(file, &error);
    QVERIFY(!doc);
    QVERIFY2(error.contains(expected), qPrintable(error));
}

void TestXlsxReader::malformedCustomXmlOpensWithoutProperties_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?><Properties><property "
                                             "name=\"ZEOOpalTemplateID\"><vt:lpwstr>2023");
    QTest::newRow("not xml") << QByteArray("\x01\x02garbage");
    QTest::newRow("wrong root") << QByteArray("<?xml version=\"1.0\"?><Other/>");
    QTest::newRow("unclosed tag") << QByteArray(
        "<Properties xmlns:vt=\"urn:x\"><property name=\"A\"><vt:lpwstr>1</vt:i4></property>"
        "</Properties>");
}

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
    QCOMPARE(ref.doc->content().cells.value(0).text, QStringLiteral("still here"));
}

void TestXlsxReader::columnNames()
{
    for (int c : {0, 25, 26, 51, 52, 701, 702, 16383}) {
        const QString name = KXlsxReader::columnName(c);
        QCOMPARE(KXlsxReader::columnIndex(name), c);
    }
    QCOMPARE(KXlsxReader::columnName(0), QStringLiteral("A"));
    QCOMPARE(KXlsxReader::columnName(27), QStringLiteral("AB"));
    QCOMPARE(KXlsxReader::columnIndex("1A"), -1);
}

QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
