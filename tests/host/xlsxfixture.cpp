#include "xlsxfixture.h"

#include <QXmlStreamWriter>

#include <quazip.h>
#include <quazipfile.h>

namespace XlsxFixture
{

namespace
{

bool addFile(QuaZip& zip, const QString& name, const QByteArray& data)
{
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        return false;
    const bool ok = f.write(data) == data.size();
    f.close();
    return ok && f.getZipError() == 0;
}

QByteArray sheetXml(const QList<QPair<QString, QString>>& cells, QStringList* shared)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("worksheet"));
    w.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
    w.writeStartElement(QStringLiteral("sheetData"));
    QString currentRow;
    for (const auto& cell : cells) {
        QString rowNumber = cell.first;
        rowNumber.remove(QRegExp(QStringLiteral("[A-Za-z]")));
        if (rowNumber != currentRow) {
            if (!currentRow.isEmpty())
                w.writeEndElement();
            w.writeStartElement(QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("r"), rowNumber);
            currentRow = rowNumber;
        }
        w.writeStartElement(QStringLiteral("c"));
        w.writeAttribute(QStringLiteral("r"), cell.first);
        bool number = false;
        cell.second.toDouble(&number);
        if (!number) {
            w.writeAttribute(QStringLiteral("t"), QStringLiteral("s"));
            int index = shared->indexOf(cell.second);
            if (index < 0) {
                index = shared->size();
                shared->append(cell.second);
            }
            w.writeTextElement(QStringLiteral("v"), QString::number(index));
        } else {
            w.writeTextElement(QStringLiteral("v"), cell.second);
        }
        w.writeEndElement();
    }
    if (!currentRow.isEmpty())
        w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray sharedXml(const QStringList& strings)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("sst"));
    w.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
    w.writeAttribute(QStringLiteral("count"), QString::number(strings.size()));
    for (const QString& s : strings) {
        w.writeStartElement(QStringLiteral("si"));
        w.writeTextElement(QStringLiteral("t"), s);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace

QByteArray customXml(const QList<Property>& properties)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Properties"));
    w.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"));
    w.writeNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"),
        QStringLiteral("vt"));
    int pid = 2;
    for (const Property& p : properties) {
        w.writeStartElement(QStringLiteral("property"));
        w.writeAttribute(QStringLiteral("fmtid"),
                         QStringLiteral("{D5CDD505-2E9C-101B-9397-08002B2CF9AE}"));
        w.writeAttribute(QStringLiteral("pid"), QString::number(pid++));
        w.writeAttribute(QStringLiteral("name"), p.name);
        w.writeTextElement(
            QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"),
            p.type, p.value);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool write(const QString& path, const Workbook& wb)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    const bool custom = wb.withCustomXml;
    QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/"
        ">"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    if (custom)
        types +=
            "<Override PartName=\"/docProps/custom.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.custom-properties+xml\"/>";
    types += "</Types>";
    QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" "
        "Target=\"xl/workbook.xml\"/>";
    if (custom)
        rels += "<Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "custom-properties\" "
                "Target=\"docProps/custom.xml\"/>";
    rels += "</Relationships>";
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Budget\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray workbookRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "sharedStrings\" "
        "Target=\"sharedStrings.xml\"/></Relationships>";
    QStringList shared;
    const QByteArray sheet = sheetXml(wb.cells, &shared);
    bool ok = addFile(zip, QStringLiteral("[Content_Types].xml"), types) &&
              addFile(zip, QStringLiteral("_rels/.rels"), rels);
    if (wb.withWorkbookXml)
        ok = ok && addFile(zip, QStringLiteral("xl/workbook.xml"), workbook) &&
             addFile(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels);
    ok = ok && addFile(zip, QStringLiteral("xl/worksheets/sheet1.xml"), sheet) &&
         addFile(zip, QStringLiteral("xl/sharedStrings.xml"), sharedXml(shared));
    if (custom)
        ok = ok && addFile(zip, QStringLiteral("docProps/custom.xml"),
                           wb.rawCustomXml.isEmpty() ? customXml(wb.properties) : wb.rawCustomXml);
    zip.close();
    return ok && zip.getZipError() == 0;
}

bool writeWithTemplateId(const QString& path, const QString& templateId)
{
    Workbook wb;
    if (templateId.isEmpty())
        wb.withCustomXml = false;
    else
        wb.properties = {
            {QStringLiteral("ZEOOpalTemplateID"), QStringLiteral("lpwstr"), templateId}};
    wb.cells = {{QStringLiteral("A1"), QStringLiteral("Item")},
                {QStringLiteral("B1"), QStringLiteral("Amount")},
                {QStringLiteral("A2"), QStringLiteral("Rent")},
                {QStringLiteral("B2"), QStringLiteral("1200")}};
    return write(path, wb);
}

} // namespace XlsxFixture
