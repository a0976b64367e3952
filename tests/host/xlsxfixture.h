#pragma once
// Writes small but real .xlsx workbooks for tests: the parts a spreadsheet needs, the
// first sheet's cells, and optionally docProps/custom.xml as given.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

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

// The custom.xml text of the properties.
QByteArray customXml(const QList<Property>& properties);
// Writes the workbook to path; false when the file cannot be written.
bool write(const QString& path, const Workbook& workbook);
// A workbook whose only custom property is the template id text (none when empty).
bool writeWithTemplateId(const QString& path, const QString& templateId);

} // namespace XlsxFixture
