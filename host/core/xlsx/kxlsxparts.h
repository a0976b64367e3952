#pragma once
// The readers of a workbook's XML parts, each from the part's bytes.

#include "kxlsxreader.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace KXlsx
{

class XmlReader;
class CellFormatter;

// A worksheet's bounds; references outside them are not cells of any sheet.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

struct WorkbookInfo {
    QString root; // the root element's name: "workbook", or what the part is instead
    QString sheetName;
    QString sheetId; // relationship id of the first visible sheet (the first, if all hide)
    bool date1904 = false;
};
WorkbookInfo readWorkbook(const QByteArray& data, QString* error);

// The text of a string item, <si> or <is>, with the reader on its start element.
QString readStringItem(XmlReader& xml);
QStringList readSharedStrings(const QByteArray& data, QString* error);

void readSheet(const QByteArray& data, const QStringList& shared, const CellFormatter& format,
               KXlsxContent* out, QString* error);

enum class Ref { Cell, Beyond, Malformed };
// "C12" -> row 11, column 2. Beyond for a well-formed reference past the sheet's last
// row or column, Malformed when it is no reference (letters, then digits only).
Ref parseCellRef(const QStringRef& ref, int* row, int* column);
// "A1:C2" as a range, false when it is none or reaches past the sheet.
bool parseRangeRef(const QStringRef& ref, KSheetRange* range);

} // namespace KXlsx
