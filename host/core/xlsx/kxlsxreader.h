#pragma once
// Reads what the host shows and exposes of an .xlsx workbook: the custom document
// properties (docProps/custom.xml) and the cells of the first visible worksheet, as the
// sheet shows them. The parts are found through the package's relationships.

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "oleauto.h"

struct KCustomProperty {
    QString name;
    VARTYPE type = VT_EMPTY; // VT_BSTR, VT_I4, VT_R8, VT_BOOL, VT_DATE or VT_EMPTY
    QVariant value;          // QString, int, double, bool, double (OLE date) or invalid
};

struct KSheetCell {
    enum Kind : quint8 { Text, Number, Boolean, Error, Date };

    int row = 0;    // 0-based
    int column = 0; // 0-based
    QString text;   // as the sheet shows it (number format applied)
    Kind kind = Text;
    int style = 0;    // the cell's style, an index into the style sheet's cell formats
    double value = 0; // Number and Date (a serial day number): the value stored
};

// Columns first to last (0-based) of a width the sheet gives, in characters of its digits.
struct KSheetColumns {
    int first = 0;
    int last = 0;
    double width = 0;
};

// A merged range, shown as one cell.
struct KSheetRange {
    int row = 0;
    int column = 0;
    int rowCount = 1;
    int columnCount = 1;
};

struct KXlsxContent {
    QVector<KCustomProperty> properties;
    QString sheetName;
    QVector<KSheetCell> cells;
    QVector<KSheetRange> merges;
    // In order, none overlapping the one before.
    QVector<KSheetColumns> columnWidths;
    int rowCount = 0;
    int columnCount = 0;
    // Problems that did not stop the open (a malformed custom.xml, an unreadable sheet).
    QStringList warnings;
    // What is worth a line on stderr but no more (no custom properties part).
    QStringList notes;
};

namespace KXlsxReader
{

// False with *error set, saying what is wrong, when the file cannot be read as a
// workbook at all (no such file, permission denied, a folder, not a zip archive, a
// damaged or ambiguous one, an encrypted workbook, another kind of document, no workbook
// part). A bad custom.xml only adds a warning and leaves the properties empty. Only
// regular files are opened: a pipe is refused, not waited on.
bool read(const QString& path, KXlsxContent* out, QString* error);
// The same from an open, seekable device that holds the archive (a QBuffer, a QFile).
bool read(QIODevice* device, KXlsxContent* out, QString* error);

// The custom properties part alone, for callers that have its bytes already.
// False (and *error) when the XML is malformed; *out keeps nothing then.
bool parseCustomProperties(const QByteArray& xml, QVector<KCustomProperty>* out, QString* error);

// An ISO 8601 time ("2024-05-01T08:30:00Z") as an OLE automation date; false if unparsable.
bool isoToOleDate(const QString& text, double* date);

// "A", "B", … "Z", "AA", … for a 0-based column; and back (-1 when not a column name).
QString columnName(int column);
int columnIndex(const QString& name);

} // namespace KXlsxReader
