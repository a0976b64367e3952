/*
 * Builds .xlsx files and their XML parts for tests, along two paths. write() makes a one-sheet
 * workbook from cells and properties, or from raw XML given in their place, and packs it with
 * QuaZip. writeRaw() lays out the zip bytes itself, so that an archive can hold duplicate names,
 * odd spellings or a declared size that differs from the data; writeParts() and storedEntry() feed
 * it entries whose sizes and checksums are true. The string builders paste most of their arguments
 * in as ready XML, so callers must pass well-formed fragments. The writing functions return false
 * when the file cannot be written.
 */
#include "xlsxfixture.h"

#include <QFile>
#include <QXmlStreamWriter>
#include <QtEndian>

#include <zlib.h>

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
    // A short write counts as failure. The zip error is read after close(), because closing the
    // entry is a step that can fail too.
    const bool ok = f.write(data) == data.size();
    f.close();
    return ok && f.getZipError() == 0;
}

// Cells must come grouped by row, since a row element is opened whenever the row number changes:
// A1, B1, A2 gives two rows, but A1, A2, B1 would give three, two of them numbered 1. Texts not
// yet in shared are appended to it, so the strings part has to be built afterwards from the same
// list.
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
        // Stripping the letters leaves the row number, so "B12" gives "12".
        rowNumber.remove(QRegExp(QStringLiteral("[A-Za-z]")));
        if (rowNumber != currentRow) {
            // There is no open row to close before the first cell.
            if (!currentRow.isEmpty())
                w.writeEndElement();
            w.writeStartElement(QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("r"), rowNumber);
            currentRow = rowNumber;
        }
        w.writeStartElement(QStringLiteral("c"));
        w.writeAttribute(QStringLiteral("r"), cell.first);
        bool number = false;
        // Whatever parses as a number is written in place, such as "1200" or "1e3". Other text,
        // the empty string included, becomes a shared string.
        cell.second.toDouble(&number);
        if (!number) {
            w.writeAttribute(QStringLiteral("t"), QStringLiteral("s"));
            // A repeated text reuses its first index, so the list holds no duplicates and its
            // positions are the indexes written into the cells.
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
    // Closes the last row; without cells none was opened, and sheetData stays empty.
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
    // Items keep the order of the list, because cells refer to them by position.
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
    // Binds the prefix vt on the root, so that the value elements below, written by namespace,
    // come out as for example vt:lpwstr.
    w.writeNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"),
        QStringLiteral("vt"));
    // Ids below 2 are reserved in property sets, so the first property gets 2, the next 3.
    int pid = 2;
    for (const Property& p : properties) {
        w.writeStartElement(QStringLiteral("property"));
        w.writeAttribute(QStringLiteral("fmtid"),
                         QStringLiteral("{D5CDD505-2E9C-101B-9397-08002B2CF9AE}"));
        w.writeAttribute(QStringLiteral("pid"), QString::number(pid++));
        w.writeAttribute(QStringLiteral("name"), p.name);
        // The type serves as the element name and must therefore be a valid XML name; the value is
        // escaped by the writer.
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
    // This flag governs three things that have to agree: the content type, the package
    // relationship and the part itself.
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
    // Must run before the strings part is made, as sheetXml fills shared. With raw sheet XML the
    // list stays empty, so a sheet that uses shared strings needs rawSharedStringsXml as well.
    const QByteArray sheet =
        wb.rawSheetXml.isEmpty() ? sheetXml(wb.cells, &shared) : wb.rawSheetXml;
    bool ok = addFile(zip, QStringLiteral("[Content_Types].xml"), types) &&
              addFile(zip, QStringLiteral("_rels/.rels"), rels);
    // Leaves out the workbook and its relationships together. The content types and the package
    // relationships still name xl/workbook.xml, so the package then points at a part it lacks.
    if (wb.withWorkbookXml)
        ok = ok && addFile(zip, QStringLiteral("xl/workbook.xml"), workbook) &&
             addFile(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels);
    // After the first failure the && chain adds nothing more, but control still reaches close()
    // below.
    ok = ok && addFile(zip, QStringLiteral("xl/worksheets/sheet1.xml"), sheet) &&
         addFile(zip, QStringLiteral("xl/sharedStrings.xml"),
                 wb.rawSharedStringsXml.isEmpty() ? sharedXml(shared) : wb.rawSharedStringsXml);
    if (custom)
        ok = ok && addFile(zip, QStringLiteral("docProps/custom.xml"),
                           wb.rawCustomXml.isEmpty() ? customXml(wb.properties) : wb.rawCustomXml);
    // Closing writes the central directory, so the zip error means something for the whole archive
    // only after it.
    zip.close();
    return ok && zip.getZipError() == 0;
}

bool writeWithTemplateId(const QString& path, const QString& templateId)
{
    Workbook wb;
    // An empty id gives a workbook with no custom properties part at all, not one with an empty
    // value.
    if (templateId.isEmpty())
        wb.withCustomXml = false;
    else
        wb.properties = {
            {QStringLiteral("ZEOOpalTemplateID"), QStringLiteral("lpwstr"), templateId}};
    // The three words become shared strings 0, 1 and 2, while 1200 is stored as a number.
    wb.cells = {{QStringLiteral("A1"), QStringLiteral("Item")},
                {QStringLiteral("B1"), QStringLiteral("Amount")},
                {QStringLiteral("A2"), QStringLiteral("Rent")},
                {QStringLiteral("B2"), QStringLiteral("1200")}};
    return write(path, wb);
}

namespace
{

// Zip fields are little-endian, so the low byte goes first: 0x1234 is written as 34 12. The wider
// versions build on this one and put their low half first.
void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

void put64(QByteArray& out, quint64 v)
{
    put32(out, quint32(v & 0xffffffffu));
    put32(out, quint32(v >> 32));
}

} // namespace

// Writes each entry's local header and data to out while collecting its directory record in
// central, then appends the directory and the end record. Names are neither checked nor compared,
// and sizes and checksums are written as the entry gives them.
bool writeRaw(const QString& path, const QList<RawEntry>& entries)
{
    QByteArray out, central;
    for (const RawEntry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        QByteArray extra;
        // The zip64 extra field has id 1 and 16 bytes of content: the uncompressed size, then the
        // compressed one, 8 bytes each and in that order.
        if (e.zip64) {
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, e.declaredSize);
            put64(extra, quint64(e.data.size()));
        }
        // All ones in a 32-bit size tells the reader to take the value from the zip64 field.
        // Without zip64 a larger declared size keeps just its low 32 bits, so 4294967301 becomes
        // 5. The compressed size comes from the real data in both cases.
        const quint32 size32 = e.zip64 ? 0xffffffffu : quint32(e.declaredSize);
        const quint32 csize32 = e.zip64 ? 0xffffffffu : quint32(e.data.size());
        // Has to be taken before the header is appended, since the directory points to the
        // header's first byte. The first entry gets 0; the second gets 30 plus the first one's
        // name, extra and data lengths.
        const quint32 offset = quint32(out.size());
        // This only labels the data. Nothing is compressed here, so a deflated entry must bring a
        // raw deflate stream.
        const quint16 method = e.deflated ? 8 : 0;
        // The zip format asks for version 4.5 to read zip64 fields and 2.0 for deflate.
        const quint16 version = e.zip64 ? 45 : 20;
        put32(out, 0x04034b50);
        put16(out, version);
        put16(out, 0); // flags
        put16(out, method);
        put32(out, 0); // time, date
        put32(out, e.crc);
        put32(out, csize32);
        put32(out, size32);
        put16(out, quint16(name.size()));
        put16(out, quint16(extra.size()));
        out += name + extra + e.data;

        // The directory record repeats the local header's values, so a reader gets the same sizes
        // and checksum from either place. Its fixed part is 46 bytes, ending with the offset of
        // the local header.
        put32(central, 0x02014b50);
        put16(central, version);
        put16(central, version);
        put16(central, 0);
        put16(central, method);
        put32(central, 0);
        put32(central, e.crc);
        put32(central, csize32);
        put32(central, size32);
        put16(central, quint16(name.size()));
        put16(central, quint16(extra.size()));
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offset);
        central += name + extra;
    }
    // Taken before the directory is appended, so it marks where the directory starts.
    const quint32 centralOffset = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count appears twice, for this disk and for the whole archive, and has 16 bits, which
    // limits an archive to 65535 entries.
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

RawEntry storedEntry(const QString& name, const QByteArray& data)
{
    RawEntry e;
    e.name = name;
    e.data = data;
    // Size and checksum are derived from the data here and not again later, so whoever changes
    // data afterwards must set both anew unless a mismatch is wanted. Empty data gives 0 for both.
    e.declaredSize = quint64(data.size());
    e.crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    return e;
}

QByteArray deflatedZeros(int megabytes)
{
    // After a full flush deflate starts afresh, so every further MiB of zeros comes
    // out as the same bytes: compress two and repeat the second.
    z_stream z{};
    // Negative window bits select raw deflate with no zlib header or trailer, as zip entries need.
    // It also makes the splicing below possible, since a zlib trailer would hold a checksum of
    // just the two MiB really compressed. A failed start returns an empty array.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    const QByteArray mib(1024 * 1024, '\0');
    QByteArray buffer(64 * 1024, '\0');
    // Compresses one input with the shared stream z, so the calls must be made in stream order.
    auto run = [&](const QByteArray& in, int flush) {
        QByteArray chunk;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        // A completely filled buffer means that output may still be pending, so deflate is called
        // again with the same flush until it leaves room.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            chunk.append(buffer.constData(), buffer.size() - int(z.avail_out));
        } while (z.avail_out == 0);
        return chunk;
    };
    QByteArray out = run(mib, Z_FULL_FLUSH);
    const QByteArray repeated = run(mib, Z_FULL_FLUSH);
    // For 4 megabytes the first block is joined by two copies here and one below, four in all. For
    // 1 the second block is compressed but not used, and smaller values also give one MiB.
    for (int i = 2; i < megabytes; ++i)
        out += repeated;
    if (megabytes >= 2)
        out += repeated;
    // Adds the closing block without input, so the stream ends properly after the last copy.
    out += run(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

// A minimal workbook as raw entries that a caller can alter before writeRaw(). Its one cell is the
// number 1, so it needs no shared strings, and it has no package relationships, so the workbook
// must be found by its usual name.
QList<RawEntry> workbookEntries()
{
    return {
        storedEntry(QStringLiteral("[Content_Types].xml"),
                    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
                    "package/2006/content-types\"/>"),
        storedEntry(QStringLiteral("xl/workbook.xml"),
                    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
                    "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/"
                    "officeDocument/2006/relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" "
                    "r:id=\"rId1\"/></sheets></workbook>"),
        storedEntry(QStringLiteral("xl/_rels/workbook.xml.rels"),
                    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats."
                    "org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                    "Target=\"worksheets/sheet1.xml\"/></Relationships>"),
        storedEntry(QStringLiteral("xl/worksheets/sheet1.xml"),
                    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
                    "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
                    "</row></sheetData></worksheet>"),
    };
}

// Puts [Content_Types].xml in front, so callers must not pass one themselves or the archive gets
// two. Other names go in as given, duplicates and backslashes included.
bool writeParts(const QString& path, const QList<QPair<QString, QByteArray>>& parts)
{
    QList<RawEntry> entries{
        storedEntry(QStringLiteral("[Content_Types].xml"),
                    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
                    "package/2006/content-types\"/>")};
    for (const auto& part : parts)
        entries << storedEntry(part.first, part.second);
    return writeRaw(path, entries);
}

QByteArray relationshipsXml(const QList<std::array<QString, 3>>& rels)
{
    QByteArray out = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas."
                     "openxmlformats.org/package/2006/relationships\">";
    for (const auto& r : rels) {
        // A type without a slash is a short name and gets the usual prefix, so "worksheet" becomes
        // the full URI ending in /worksheet. A type with a slash is used unchanged.
        const QString type =
            r[1].contains(QLatin1Char('/'))
                ? r[1]
                : QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/"
                                 "relationships/") +
                      r[1];
        // Passing the three values in one arg() call keeps a "%20" inside a target from being
        // taken for a placeholder. The target alone is escaped, turning "&" into "&amp;"; ids and
        // types must be fit for an attribute already.
        out += QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"/>")
                   .arg(r[0], type, r[2].toHtmlEscaped())
                   .toUtf8();
    }
    return out + "</Relationships>";
}

// Both arguments are inserted as XML: rows inside sheetData, and after behind it for elements that
// follow the cells.
QByteArray sheetOf(const QByteArray& rows, const QByteArray& after)
{
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
           "spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData>" + after + "</worksheet>";
}

QByteArray sharedStringsOf(const QByteArray& items)
{
    // Items are numbered by their order here, the first being the one that a cell value of 0
    // refers to.
    return "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
           "spreadsheetml/2006/main\">" +
           items + "</sst>";
}

QByteArray workbookOf(const QByteArray& sheets, const QByteArray& workbookPr)
{
    // The prefix r is declared here because the sheet elements passed in use r:id. The schema
    // wants workbookPr ahead of the sheets, hence its place.
    return "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
           "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/"
           "officeDocument/2006/relationships\">" +
           workbookPr + "<sheets>" + sheets + "</sheets></workbook>";
}

// Keep the order of this list, as tests pick parts by position: the package relationships come
// first and the workbook's relationships third. The sheet's r:id must equal the id of the
// worksheet relationship, rId1, and the targets there are relative to xl/.
QList<QPair<QString, QByteArray>> oneSheetParts(const QByteArray& rows,
                                                const QByteArray& sharedItems)
{
    return {
        {QStringLiteral("_rels/.rels"),
         relationshipsXml({{"rId1", "officeDocument", "xl/workbook.xml"}})},
        {QStringLiteral("xl/workbook.xml"),
         workbookOf("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>")},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         relationshipsXml({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                           {"rId2", "sharedStrings", "sharedStrings.xml"}})},
        {QStringLiteral("xl/sharedStrings.xml"), sharedStringsOf(sharedItems)},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheetOf(rows)},
    };
}

} // namespace XlsxFixture
