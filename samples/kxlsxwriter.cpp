/*
 * Turns an in-memory workbook into the XML parts of an xlsx package and zips them, and builds the
 * household budget as one such workbook. Each generated part comes from a callback that
 * xmlDocument runs between the document header and its end, and is kept as bytes. The archive is
 * created only when the parts are ready, and they are then added one after another. The sheet must
 * be built before the shared strings, because building it fills the string table. Part paths recur
 * in the content types, the relationships and the zip entry names, and these have to agree.
 */
#include "kxlsxwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <functional>

#include <quazip.h>
#include <quazipfile.h>

namespace samples
{

namespace
{

// Gives the letters of a zero-based column. There is no zero digit in this numbering, so the loop
// works on column + 1 and takes 1 off before each division. Column 25 gives "Z"; column 26 starts
// with c = 27, yields "A", goes on with c = 1, yields "A" again and gives "AA".
QString columnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name;
}

// Runs body between the XML declaration (version 1.0, standalone) and the document end, and
// returns the bytes. The body writes the root element itself and has to pair its own start and end
// calls.
QByteArray xmlDocument(const std::function<void(QXmlStreamWriter&)>& body)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    body(w);
    w.writeEndDocument();
    return out;
}

// Adds one part to an archive that is already open for creating. The entry is opened, written and
// closed within this call, since a zip being written can have just one entry open at a time.
bool addEntry(QuaZip& zip, const QString& name, const QByteArray& data, QString* error)
{
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) {
        if (error)
            *error =
                QStringLiteral("cannot add %1 (zip error %2)").arg(name).arg(file.getZipError());
        return false;
    }
    file.write(data);
    file.close();
    // The zip error is read after close, because closing the entry is what finishes its compressed
    // data and its record.
    return file.getZipError() == 0;
}

} // namespace

// Builds the parts in memory first and touches the disk only afterwards. The lambdas capture local
// state by reference and run at once inside xmlDocument, so nothing they use can go out of scope.
bool writeXlsx(const QString& path, const XlsxWorkbook& wb, QString* error)
{
    // Decides in one place whether the package has custom properties. The content types, the root
    // relationships and the zip entry all test this flag, so the part is either declared, linked
    // and stored, or absent from all three.
    const bool hasCustom = !wb.customProperties.isEmpty() || !wb.rawCustomXml.isEmpty();

    // Shared strings in order of first use.
    QStringList strings;
    // Returns the position of a text in the table and appends it when it is new, so equal texts
    // share one index. In the budget the title gets 0, "Category" 1, "Planned" 2, and so on. The
    // search is linear, which suits small sheets.
    auto stringIndex = [&strings](const QString& s) {
        int i = strings.indexOf(s);
        if (i < 0) {
            strings.append(s);
            i = strings.size() - 1;
        }
        return i;
    };

    // This has to run before sharedStrings is made: each text cell calls stringIndex, and the
    // table is complete only when the last row is written.
    const QByteArray sheet = xmlDocument([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("worksheet"));
        w.writeDefaultNamespace(
            QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
        w.writeStartElement(QStringLiteral("sheetData"));
        for (int r = 0; r < wb.rows.size(); ++r) {
            w.writeStartElement(QStringLiteral("row"));
            // Row numbers in the file start at 1, while r starts at 0. A row without any written
            // cell still gets its row element.
            w.writeAttribute(QStringLiteral("r"), QString::number(r + 1));
            const QList<QVariant>& row = wb.rows.at(r);
            for (int c = 0; c < row.size(); ++c) {
                const QVariant& v = row.at(c);
                // Empty cells are left out, yet c still counts them, so later cells keep their
                // column. In the budget's last row the empty second cell is skipped and the
                // formula after it is still written to column C.
                if (!v.isValid() || (v.type() == QVariant::String && v.toString().isEmpty()))
                    continue;
                w.writeStartElement(QStringLiteral("c"));
                // The cell reference joins letters and row number: c = 2 and r = 4 give "C5".
                w.writeAttribute(QStringLiteral("r"), columnName(c) + QString::number(r + 1));
                if (v.type() == QVariant::Map) {
                    // A formula with the value it gave when last computed.
                    const QVariantMap m = v.toMap();
                    w.writeTextElement(QStringLiteral("f"),
                                       m.value(QStringLiteral("f")).toString());
                    w.writeTextElement(QStringLiteral("v"),
                                       m.value(QStringLiteral("v")).toString());
                } else if (v.type() == QVariant::String) {
                    const QString s = v.toString();
                    // A text starting with "=" is stored as a formula without that sign and
                    // without a computed value: "=A1+B1" becomes "A1+B1". It does not enter the
                    // shared strings.
                    if (s.startsWith(QLatin1Char('='))) {
                        w.writeTextElement(QStringLiteral("f"), s.mid(1));
                    } else {
                        // The type "s" says that the value is an index into the shared strings;
                        // without it the index itself would be read as the cell's number. The
                        // attribute must be written before the child element, as the writer
                        // accepts attributes only while the start tag is open.
                        w.writeAttribute(QStringLiteral("t"), QStringLiteral("s"));
                        w.writeTextElement(QStringLiteral("v"), QString::number(stringIndex(s)));
                    }
                } else {
                    w.writeTextElement(QStringLiteral("v"), v.toString());
                }
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
    });

    // Writes the texts in table order, because a cell refers to its text by position alone.
    // Sorting or filtering the list here would give cells the wrong text.
    const QByteArray sharedStrings = xmlDocument([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("sst"));
        w.writeDefaultNamespace(
            QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
        w.writeAttribute(QStringLiteral("count"), QString::number(strings.size()));
        w.writeAttribute(QStringLiteral("uniqueCount"), QString::number(strings.size()));
        for (const QString& s : strings) {
            w.writeStartElement(QStringLiteral("si"));
            w.writeTextElement(QStringLiteral("t"), s);
            w.writeEndElement();
        }
        w.writeEndElement();
    });

    // Gives each part its content type, by file extension or, for a single part, by name. A part
    // name here starts with a slash, while the zip entry of the same part does not.
    const QByteArray contentTypes = xmlDocument([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("Types"));
        w.writeDefaultNamespace(
            QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
        // An empty element takes the attributes that follow it and needs no end call; a
        // writeEndElement here would close the parent Types element instead.
        auto def = [&w](const char* ext, const char* type) {
            w.writeEmptyElement(QStringLiteral("Default"));
            w.writeAttribute(QStringLiteral("Extension"), QLatin1String(ext));
            w.writeAttribute(QStringLiteral("ContentType"), QLatin1String(type));
        };
        auto over = [&w](const char* part, const char* type) {
            w.writeEmptyElement(QStringLiteral("Override"));
            w.writeAttribute(QStringLiteral("PartName"), QLatin1String(part));
            w.writeAttribute(QStringLiteral("ContentType"), QLatin1String(type));
        };
        def("rels", "application/vnd.openxmlformats-package.relationships+xml");
        def("xml", "application/xml");
        over("/xl/workbook.xml",
             "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
        over("/xl/worksheets/sheet1.xml",
             "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
        over("/xl/sharedStrings.xml",
             "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
        over("/xl/styles.xml",
             "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
        over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
        over("/docProps/app.xml",
             "application/vnd.openxmlformats-officedocument.extended-properties+xml");
        if (hasCustom)
            over("/docProps/custom.xml",
                 "application/vnd.openxmlformats-officedocument.custom-properties+xml");
        w.writeEndElement();
    });

    // relNs is the namespace of the relationship files themselves. docRel is the common start of
    // most relationship types and ends with a slash, so that a name such as "worksheet" can be
    // appended.
    const QString relNs =
        QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
    const QString docRel =
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    auto relationship = [](QXmlStreamWriter& w, const QString& id, const QString& type,
                           const QString& target) {
        w.writeEmptyElement(QStringLiteral("Relationship"));
        w.writeAttribute(QStringLiteral("Id"), id);
        w.writeAttribute(QStringLiteral("Type"), type);
        w.writeAttribute(QStringLiteral("Target"), target);
    };

    // Links the package to its main parts. The targets are relative to the package root, and the
    // ids need to be unique only within this file.
    const QByteArray rootRels = xmlDocument([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("Relationships"));
        w.writeDefaultNamespace(relNs);
        relationship(w, QStringLiteral("rId1"), docRel + QStringLiteral("officeDocument"),
                     QStringLiteral("xl/workbook.xml"));
        // The core properties use a relationship type of the package standard, not one under
        // docRel, so it is spelled out in full.
        relationship(w, QStringLiteral("rId2"),
                     QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/"
                                    "metadata/core-properties"),
                     QStringLiteral("docProps/core.xml"));
        relationship(w, QStringLiteral("rId3"), docRel + QStringLiteral("extended-properties"),
                     QStringLiteral("docProps/app.xml"));
        if (hasCustom)
            relationship(w, QStringLiteral("rId4"), docRel + QStringLiteral("custom-properties"),
                         QStringLiteral("docProps/custom.xml"));
        w.writeEndElement();
    });

    // These targets are relative to the xl folder that holds the workbook part, so "styles.xml"
    // means the entry xl/styles.xml.
    const QByteArray workbookRels = xmlDocument([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("Relationships"));
        w.writeDefaultNamespace(relNs);
        relationship(w, QStringLiteral("rId1"), docRel + QStringLiteral("worksheet"),
                     QStringLiteral("worksheets/sheet1.xml"));
        relationship(w, QStringLiteral("rId2"), docRel + QStringLiteral("sharedStrings"),
                     QStringLiteral("sharedStrings.xml"));
        relationship(w, QStringLiteral("rId3"), docRel + QStringLiteral("styles"),
                     QStringLiteral("styles.xml"));
        w.writeEndElement();
    });

    const QByteArray workbook = xmlDocument([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("workbook"));
        w.writeDefaultNamespace(
            QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
        // Binds the prefix r on the root element, so that the sheet's id attribute below comes out
        // as r:id.
        w.writeNamespace(
            QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
            QStringLiteral("r"));
        w.writeStartElement(QStringLiteral("sheets"));
        w.writeEmptyElement(QStringLiteral("sheet"));
        w.writeAttribute(QStringLiteral("name"), wb.sheetName);
        w.writeAttribute(QStringLiteral("sheetId"), QStringLiteral("1"));
        // The value must be the id that workbookRels gives to the worksheet; this link is how a
        // reader gets from the sheet's name to its cells.
        w.writeAttribute(
            QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
            QStringLiteral("id"), QStringLiteral("rId1"));
        w.writeEndElement();
        w.writeEndElement();
    });

    // Holds one font, one fill, one border and one cell format. The cells written above carry no
    // style index, so they use format 0, which in turn points to entry 0 of each list. A new entry
    // also needs the matching count raised.
    const QByteArray styles = xmlDocument([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("styleSheet"));
        w.writeDefaultNamespace(
            QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
        w.writeStartElement(QStringLiteral("fonts"));
        w.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
        w.writeStartElement(QStringLiteral("font"));
        w.writeEmptyElement(QStringLiteral("sz"));
        w.writeAttribute(QStringLiteral("val"), QStringLiteral("11"));
        w.writeEmptyElement(QStringLiteral("name"));
        w.writeAttribute(QStringLiteral("val"), QStringLiteral("Calibri"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("fills"));
        w.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
        w.writeStartElement(QStringLiteral("fill"));
        w.writeEmptyElement(QStringLiteral("patternFill"));
        w.writeAttribute(QStringLiteral("patternType"), QStringLiteral("none"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("borders"));
        w.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
        w.writeEmptyElement(QStringLiteral("border"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("cellXfs"));
        w.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
        w.writeEmptyElement(QStringLiteral("xf"));
        w.writeAttribute(QStringLiteral("numFmtId"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("fontId"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("fillId"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("borderId"), QStringLiteral("0"));
        w.writeEndElement();
        w.writeEndElement();
    });

    // The element names here are written with their prefixes as plain text, so the prefixes bound
    // on the root element have to stay the same as those used in the names below.
    const QByteArray core = xmlDocument([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("cp:coreProperties"));
        w.writeNamespace(
            QStringLiteral(
                "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"),
            QStringLiteral("cp"));
        w.writeNamespace(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("dc"));
        w.writeNamespace(QStringLiteral("http://purl.org/dc/terms/"), QStringLiteral("dcterms"));
        w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                         QStringLiteral("xsi"));
        w.writeTextElement(QStringLiteral("dc:title"), wb.title);
        w.writeTextElement(QStringLiteral("dc:creator"), QStringLiteral("sheetapp"));
        w.writeStartElement(QStringLiteral("dcterms:created"));
        w.writeAttribute(QStringLiteral("xsi:type"), QStringLiteral("dcterms:W3CDTF"));
        // The creation time is a constant, so this part does not change from one run to the next.
        w.writeCharacters(QStringLiteral("2023-08-17T09:00:00Z"));
        w.writeEndElement();
        w.writeEndElement();
    });

    const QByteArray app = xmlDocument([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("Properties"));
        w.writeDefaultNamespace(QStringLiteral(
            "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"));
        w.writeTextElement(QStringLiteral("Application"), QStringLiteral("sheetapp"));
        w.writeEndElement();
    });

    // Raw XML given by the caller is taken as it stands and wins over the property list. The list
    // is turned into XML only when there is no raw text; with neither, custom stays empty and is
    // not added to the zip.
    QByteArray custom = wb.rawCustomXml;
    if (custom.isEmpty() && hasCustom) {
        custom = xmlDocument([&](QXmlStreamWriter& w) {
            w.writeStartElement(QStringLiteral("Properties"));
            w.writeDefaultNamespace(QStringLiteral(
                "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"));
            // Binds the vt prefix that the type names of the properties, such as "vt:lpwstr", rely
            // on.
            w.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/officeDocument/"
                                            "2006/docPropsVTypes"),
                             QStringLiteral("vt"));
            int pid = 2; // ids 0 and 1 are reserved
            for (const XlsxCustomProperty& p : wb.customProperties) {
                w.writeStartElement(QStringLiteral("property"));
                w.writeAttribute(QStringLiteral("fmtid"),
                                 QStringLiteral("{D5CDD505-2E9C-101B-9397-08002B2CF9AE}"));
                // Each property needs its own id, so the counter moves on with each one: the first
                // gets 2, the second 3.
                w.writeAttribute(QStringLiteral("pid"), QString::number(pid++));
                w.writeAttribute(QStringLiteral("name"), p.name);
                // The type is used directly as the element name, so it must be a valid name
                // including its prefix.
                w.writeTextElement(p.type, p.value);
                w.writeEndElement();
            }
            w.writeEndElement();
        });
    }

    // Creating the zip does not create folders, so the parent folder is made first. The result is
    // not looked at here; if the folder is still missing, opening the archive below fails and
    // reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) {
        if (error)
            *error =
                QStringLiteral("cannot create %1 (zip error %2)").arg(path).arg(zip.getZipError());
        return false;
    }
    // The chain stops at the first part that cannot be added, so later parts are not tried and a
    // message already set is not overwritten.
    bool ok = addEntry(zip, QStringLiteral("[Content_Types].xml"), contentTypes, error) &&
              addEntry(zip, QStringLiteral("_rels/.rels"), rootRels, error) &&
              addEntry(zip, QStringLiteral("docProps/core.xml"), core, error) &&
              addEntry(zip, QStringLiteral("docProps/app.xml"), app, error) &&
              (!hasCustom || addEntry(zip, QStringLiteral("docProps/custom.xml"), custom, error)) &&
              addEntry(zip, QStringLiteral("xl/workbook.xml"), workbook, error) &&
              addEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels, error) &&
              addEntry(zip, QStringLiteral("xl/styles.xml"), styles, error) &&
              addEntry(zip, QStringLiteral("xl/sharedStrings.xml"), sharedStrings, error) &&
              addEntry(zip, QStringLiteral("xl/worksheets/sheet1.xml"), sheet, error);
    // Closing writes the zip's central directory, without which the archive cannot be read. Its
    // errors can therefore be checked only after this call, and the archive is closed after a
    // failed part too.
    zip.close();
    // Testing ok first keeps the message of an earlier failure from being replaced by one about
    // closing.
    if (ok && zip.getZipError() != 0) {
        if (error)
            *error =
                QStringLiteral("cannot finish %1 (zip error %2)").arg(path).arg(zip.getZipError());
        ok = false;
    }
    return ok;
}

// Builds the rows in order and derives the formulas' row numbers from the current row count. Each
// formula also carries a value computed here, so a reader that does not calculate can still show
// results.
XlsxWorkbook budgetWorkbook(const QString& templateId)
{
    XlsxWorkbook wb;
    wb.sheetName = QStringLiteral("Budget");
    wb.title = QStringLiteral("Monthly household budget");
    struct Line {
        const char* category;
        double planned;
        double actual;
    };
    const Line lines[] = {{"Rent", 1350, 1350},      {"Groceries", 520, 574.35},
                          {"Utilities", 180, 166.2}, {"Transport", 140, 152.8},
                          {"Insurance", 95, 95},     {"Leisure", 200, 238.9},
                          {"Savings", 600, 600}};
    // Makes the map form of a cell that writeXlsx recognises: the formula without "=", and its
    // value.
    auto formula = [](const QString& f, double v) {
        return QVariant(QVariantMap{{QStringLiteral("f"), f}, {QStringLiteral("v"), v}});
    };
    // These four rows fix the layout that the formulas rely on: the salary is in row 4 and the
    // expenses start in row 5. Adding a row here means changing the "C4" and "B5"/"C5" references
    // below as well.
    wb.rows = {
        {QStringLiteral("Monthly household budget")},
        {QString()},
        {QStringLiteral("Category"), QStringLiteral("Planned"), QStringLiteral("Actual"),
         QStringLiteral("Difference")},
        {QStringLiteral("Salary"), 4200, 4200, formula(QStringLiteral("C4-B4"), 0)},
    };
    double planned = 0;
    double actual = 0;
    for (const Line& l : lines) {
        // The number of the row about to be added: with four rows present, "Rent" gets row 5 and
        // the formula B5-C5. Income is actual minus planned and expenses are planned minus actual,
        // so a negative difference is unfavourable in both.
        const int row = wb.rows.size() + 1;
        wb.rows.append({QString::fromLatin1(l.category), l.planned, l.actual,
                        formula(QStringLiteral("B%1-C%1").arg(row), l.planned - l.actual)});
        planned += l.planned;
        actual += l.actual;
    }
    wb.rows.append({QString()});
    // Taken after the blank row is added, so one less than the count is the last expense row. With
    // seven expenses there are 12 rows by now, so last is 11 and total is 13, and the sums cover
    // B5:B11 and C5:C11.
    const int last = wb.rows.size() - 1;
    const int total = wb.rows.size() + 1;
    wb.rows.append({QStringLiteral("Total expenses"),
                    formula(QStringLiteral("SUM(B5:B%1)").arg(last), planned),
                    formula(QStringLiteral("SUM(C5:C%1)").arg(last), actual),
                    formula(QStringLiteral("B%1-C%1").arg(total), planned - actual)});
    // The 4200 repeats the actual salary in C4, so the stored value matches the formula only while
    // both are the same. Here it is 4200 - 3177.25 = 1022.75.
    wb.rows.append({QStringLiteral("Left after expenses"), QString(),
                    formula(QStringLiteral("C4-C%1").arg(total), 4200 - actual)});
    // Without an id the property is left out altogether, not written with an empty value.
    if (!templateId.isEmpty())
        wb.customProperties.append(
            {QStringLiteral("ZEOOpalTemplateID"), QStringLiteral("vt:lpwstr"), templateId});
    // Added in both cases, so a budget without a template id still has a custom properties part.
    wb.customProperties.append(
        {QStringLiteral("Department"), QStringLiteral("vt:lpwstr"), QStringLiteral("Household")});
    return wb;
}

} // namespace samples
