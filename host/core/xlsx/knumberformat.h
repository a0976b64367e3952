#pragma once
// Shows a cell's value as the workbook's number format asks ("2000" under "$ #,##0" is
// "$ 2,000", 45000 under "d-mmm-yy" is "15-Mar-23"). Format codes are parsed once and
// kept; formatting itself only builds the result string.

#include <QLocale>
#include <QString>

class KNumberFormat
{
public:
    struct Options {
        // The workbook counts days from 1904-01-01 instead of 1900-01-00.
        bool date1904 = false;
        // Decimal and group separators, month and day names, AM/PM texts, and the
        // built-in formats that follow the reader's settings.
        QLocale locale;
    };

    // The value under the code; "General" (or an empty code) is the host's default view.
    // An unreadable code is shown as far as it can be read, never refused.
    static QString format(double value, const QString& code, const Options& opts);
    // A text cell under the code: its text section ("@"), or the text itself.
    static QString formatText(const QString& text, const QString& code);
    // The code behind a built-in format id of a style sheet (0 to 49, and the East Asian
    // date ids); "General" for ids no format is defined for. The short date (14) and
    // date-time (22) follow the locale.
    static QString builtinCode(int numFmtId, const QLocale& locale);
    // True when the code shows numbers as dates or times.
    static bool isDateFormat(const QString& code);
};
