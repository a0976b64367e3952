// The workbook reader (KXlsxReader::read): the zip container, the package's and the
// workbook's relationships, docProps/custom.xml, the workbook, the shared strings, the
// style sheet and the first visible worksheet: its cells, their values as shown (escapes,
// ISO dates, number formats) and its merged ranges.
//
// An input that starts like a zip archive ("PK") is the workbook file itself. Any other
// input is a list of parts ("@@ xl/sharedStrings.xml" lines, the first part being
// xl/workbook.xml) that is stored into a fresh archive first, so the mutations reach the
// XML readers instead of dying in the archive's checksums.

#include "fuzzsupport.h"

#include "kxlsxreader.h"

#include <quazip.h>
#include <quazipfile.h>

namespace
{

void writeArchive(const QString& path, const QVector<fuzz::Part>& parts)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        fuzz::fail("cannot create the archive", path);
    for (const fuzz::Part& part : parts) {
        if (part.name.isEmpty())
            continue;
        QuaZipFile file(&zip);
        // Stored, not deflated: what is stored is what the reader gets.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(part.name), nullptr, 0, 0, 0))
            continue; // a name the archive cannot hold
        file.write(part.bytes);
        file.close();
    }
    zip.close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::inputBytes(data, size);
    static const QString path = fuzz::scratchDir() + QStringLiteral("/book.xlsx");
    if (input.startsWith("PK"))
        fuzz::writeFile(path, input);
    else
        writeArchive(path, fuzz::splitParts(input, QStringLiteral("xl/workbook.xml")));

    KXlsxContent content;
    QString error;
    if (!KXlsxReader::read(path, &content, &error)) {
        if (error.isEmpty())
            fuzz::fail("a refused workbook without a reason");
        return 0;
    }
    // What the host relies on when it lays the cells out.
    if (content.rowCount < 0 || content.columnCount < 0)
        fuzz::fail("negative sheet size");
    for (const KSheetCell& cell : qAsConst(content.cells)) {
        if (cell.row < 0 || cell.column < 0 || cell.row >= content.rowCount ||
            cell.column >= content.columnCount)
            fuzz::fail("a cell outside the sheet's size", QStringLiteral("%1,%2 of %3x%4")
                                                              .arg(cell.row)
                                                              .arg(cell.column)
                                                              .arg(content.rowCount)
                                                              .arg(content.columnCount));
        if (KXlsxReader::columnIndex(KXlsxReader::columnName(cell.column)) != cell.column)
            fuzz::fail("column names do not read back", QString::number(cell.column));
    }
    for (const KSheetRange& r : qAsConst(content.merges)) {
        if (r.row < 0 || r.column < 0 || r.rowCount < 1 || r.columnCount < 1 ||
            r.row + r.rowCount > 1048576 || r.column + r.columnCount > 16384)
            fuzz::fail("a merged range outside the sheet", QStringLiteral("%1,%2 %3x%4")
                                                               .arg(r.row)
                                                               .arg(r.column)
                                                               .arg(r.rowCount)
                                                               .arg(r.columnCount));
    }
    for (const KCustomProperty& p : qAsConst(content.properties)) {
        const bool typed = (p.type == VT_EMPTY) == !p.value.isValid();
        if (!typed)
            fuzz::fail("a property whose type and value disagree", p.name);
    }
    return 0;
}
