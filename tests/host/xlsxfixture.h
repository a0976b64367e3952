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
};

// The custom.xml text of the properties.
QByteArray customXml(const QList<Property>& properties);
// Writes the workbook to path; false when the file cannot be written.
bool write(const QString& path, const Workbook& workbook);
// A workbook whose only custom property is the template id text (none when empty).
bool writeWithTemplateId(const QString& path, const QString& templateId);

} // namespace XlsxFixture
