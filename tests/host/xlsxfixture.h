#pragma once
// Writes small but real .xlsx workbooks for tests: the parts a spreadsheet needs, the
// first sheet's cells, and optionally docProps/custom.xml as given.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <array>

namespace XlsxFixture
{

struct Property {
    QString name;
    QString type; // "lpwstr", "i4", "r8", "bool", "filetime", ...
    QString value;
};

struct Workbook {
    QList<Property> properties;
    // Raw custom.xml instead of one made from properties (for malformed ones).
    QByteArray rawCustomXml;
    bool withCustomXml = true;
    bool withWorkbookXml = true;
    // Cells of the first sheet: reference ("B2") and text; numbers stay numbers.
    QList<QPair<QString, QString>> cells;
    // Raw parts instead of the ones made from cells (for hostile ones).
    QByteArray rawSheetXml;
    QByteArray rawSharedStringsXml;
};

// One entry of an archive written byte by byte, sizes as declared, not as they are.
struct RawEntry {
    QString name;
    QByteArray data;          // as stored in the archive
    bool deflated = false;    // data is a raw deflate stream
    quint64 declaredSize = 0; // the uncompressed size the headers give
    quint32 crc = 0;
    bool zip64 = false; // sizes in a zip64 extra field
};

// Writes a zip archive of the entries exactly as given.
bool writeRaw(const QString& path, const QList<RawEntry>& entries);
// An entry holding data as it is, with its true size and CRC.
RawEntry storedEntry(const QString& name, const QByteArray& data);
// A raw deflate stream that inflates to megabytes MiB of zero bytes, cheaply made.
QByteArray deflatedZeros(int megabytes);
// The parts of a minimal workbook ([Content_Types].xml, rels, workbook, its rels) as
// stored entries, for archives written with writeRaw.
QList<RawEntry> workbookEntries();

// A workbook package of the parts as given, in this order, each stored under exactly
// its name (backslashes and repeated names included): [Content_Types].xml is added.
bool writeParts(const QString& path, const QList<QPair<QString, QByteArray>>& parts);
// "<Relationships>" of (id, type, target); a type without "/" is the format's own
// ("worksheet" is ".../officeDocument/2006/relationships/worksheet").
QByteArray relationshipsXml(const QList<std::array<QString, 3>>& rels);
// A worksheet of these rows ("<row>…</row>…"), a shared strings part of these items.
QByteArray sheetOf(const QByteArray& rows, const QByteArray& after = QByteArray());
QByteArray sharedStringsOf(const QByteArray& items);
// A workbook part of these <sheet> elements (r:id="rIdN"), after the given workbookPr.
QByteArray workbookOf(const QByteArray& sheets, const QByteArray& workbookPr = QByteArray());
// The parts of a one-sheet workbook whose sheet holds these rows, the strings these items.
QList<QPair<QString, QByteArray>> oneSheetParts(const QByteArray& rows,
                                                const QByteArray& sharedItems = QByteArray());

// The custom.xml text of the properties.
QByteArray customXml(const QList<Property>& properties);
// Writes the workbook to path; false when the file cannot be written.
bool write(const QString& path, const Workbook& workbook);
// A workbook whose only custom property is the template id text (none when empty).
bool writeWithTemplateId(const QString& path, const QString& templateId);

} // namespace XlsxFixture
