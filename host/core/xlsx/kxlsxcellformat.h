#pragma once
// What a cell shows, from what the sheet stores: its type, its value, its style's number
// format and the workbook's date system.

#include "knumberformat.h"
#include "kxlsxreader.h"
#include "kxlsxstyles.h"

#include <QString>

namespace KXlsx
{

class CellFormatter
{
public:
    // The date system of the workbook: serial 0 is 1904-01-01 instead of 1899-12-31.
    void setDate1904(bool on) { m_options.date1904 = on; }
    // The number formats of the workbook's style sheet; without one every cell is General.
    // False with *error when the style sheet is malformed.
    bool setStyles(const QByteArray& stylesXml, QString* error);

    // Sets cell->text, kind and value from the cell's type attribute ("s", "b", "d", ...),
    // its stored <v> and, for "s" and "inlineStr", its string.
    void fill(KSheetCell* cell, const QString& type, const QString& stored,
              const QString& string) const;

private:
    // The cell style's format code; empty for General.
    QString codeOf(int style) const;

    KXlsxStyles m_styles;
    KNumberFormat::Options m_options;
};

// An ISO 8601 date, time, date and time, or duration ("2021-01-01T10:10:10", "PT0H11M0S")
// as a serial day number of the date system, and the text it shows without a number
// format ("2021-01-01 10:10:10", "0:11:00"). False when text is none of these.
bool isoToSerial(const QString& text, bool date1904, double* serial, QString* display);

} // namespace KXlsx
