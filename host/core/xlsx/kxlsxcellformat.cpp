/*
 * Turns what a worksheet stores for a cell into the kind, number and text the sheet shows.
 * CellFormatter takes its date system and styles first, because fill reads both. fill branches on
 * the cell's type attribute, asks codeOf for the style's format code and leaves the formatting to
 * KNumberFormat. ISO dates go through isoToSerial, which hands durations to durationToSerial; both
 * give a serial day number and a default text. Input that does not parse stays visible as plain
 * text.
 */
#include "kxlsxcellformat.h"

#include "kxlsxxml.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace KXlsx
{

namespace
{

// Seconds as "h:mm:ss", hours running on past a day, ".zzz" only when there are any.
QString elapsedText(qint64 ms)
{
    const bool negative = ms < 0;
    ms = std::llabs(ms);
    // The hours are not reduced modulo 24: 90061500 ms gives "25:01:01", and the lines below add
    // ".500".
    QString out = QStringLiteral("%1%2:%3:%4")
                      .arg(negative ? QStringLiteral("-") : QString())
                      .arg(ms / 3600000)
                      .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                      .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'));
    if (ms % 1000)
        out += QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return out;
}

// Days from the date system's day 0 to date. The 1900 system counts 1900-02-29, a day
// that never was, so dates before March 1900 are one day less.
qint64 serialDay(const QDate& date, bool date1904)
{
    if (date1904)
        return QDate(1904, 1, 1).daysTo(date);
    const qint64 days = QDate(1899, 12, 30).daysTo(date);
    // 1900-02-28 is 60 days after 1899-12-30 and becomes 59, while 1900-03-01 stays 61; serial 60
    // is left for the day that never was.
    return date < QDate(1900, 3, 1) ? days - 1 : days;
}

double seconds(const QString& whole, const QString& fraction)
{
    return whole.toDouble() +
           (fraction.isEmpty() ? 0.0 : (QStringLiteral("0.") + fraction).toDouble());
}

bool durationToSerial(const QString& text, double* serial, QString* display)
{
    static const QRegularExpression re(QStringLiteral(
        "^(-)?P(?:(\\d+(?:\\.\\d+)?)D)?(?:T(?:(\\d+(?:\\.\\d+)?)H)?(?:(\\d+(?:\\.\\d+)?)M)?"
        "(?:(\\d+(?:\\.\\d+)?)S)?)?$"));
    const QRegularExpressionMatch m = re.match(text);
    // Each part of the pattern is optional, so "P", "PT" and "P1DT" match too; a designator with
    // nothing after it is refused here.
    if (!m.hasMatch() || text.endsWith(QLatin1Char('P')) || text.endsWith(QLatin1Char('T')))
        return false;
    const double s = m.captured(2).toDouble() * 86400 + m.captured(3).toDouble() * 3600 +
                     m.captured(4).toDouble() * 60 + m.captured(5).toDouble();
    // Keeps the milliseconds below within 1e15, which fits a qint64.
    if (!std::isfinite(s) || s > 1e12)
        return false;
    const double sign = m.captured(1).isEmpty() ? 1 : -1;
    *serial = sign * s / 86400;
    *display = elapsedText(qint64(std::llround(sign * s * 1000)));
    return true;
}

} // namespace

bool isoToSerial(const QString& text, bool date1904, double* serial, QString* display)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('P')) || t.startsWith(QLatin1String("-P")))
        return durationToSerial(t, serial, display);
    // A time needs "T" or a space after a date but may also start the text. The zone is matched
    // without being captured, so the clock time counts as written, with no shift to UTC.
    static const QRegularExpression re(
        QStringLiteral("^(?:(\\d{4})-(\\d{2})-(\\d{2}))?(?:(?:^|[T "
                       "])(\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?"
                       "(?:Z|[+-]\\d{2}:?\\d{2})?$"));
    const QRegularExpressionMatch m = re.match(t);
    const bool hasDate = m.hasMatch() && !m.captured(1).isEmpty();
    const bool hasTime = m.hasMatch() && !m.captured(4).isEmpty();
    // Empty text and a lone "Z" match the pattern as well, with neither part present.
    if (!hasDate && !hasTime)
        return false;
    // For a time alone this is only a valid day to hang the display on; the serial gets day 0
    // instead.
    const QDate date =
        hasDate ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                : QDate(1899, 12, 31);
    const int h = m.captured(4).toInt(), min = m.captured(5).toInt();
    const double s = seconds(m.captured(6), m.captured(7).left(9));
    // Seconds may run to 60 for a leap second, and hour 24 is accepted only as 24:00:00.
    if (!date.isValid() || h > 24 || min > 59 || s >= 61 || (h == 24 && (min || s > 0)))
        return false;
    // 2021-01-01T10:10:10 is day 44197 in the 1900 system plus 36610000 ms, about 44197.4237.
    const qint64 ms = std::llround((h * 3600 + min * 60 + s) * 1000);
    *serial = (hasDate ? double(serialDay(date, date1904)) : 0.0) + double(ms) / 86400000.0;
    if (!hasTime) {
        *display = date.toString(Qt::ISODate);
        return true;
    }
    // Adding the time to midnight carries 24:00:00 into the next day, as the serial does. UTC has
    // no clock changes that could shift the result.
    const QDateTime at = QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(ms);
    const QString format = ms % 1000 ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss");
    *display =
        hasDate ? at.toString(QStringLiteral("yyyy-MM-dd ") + format) : at.time().toString(format);
    return true;
}

bool CellFormatter::setStyles(const QByteArray& stylesXml, QString* error)
{
    // The parsed styles are stored before the error is looked at, so a false return has replaced
    // m_styles too. error must not be null.
    m_styles = KXlsxStyles::parse(stylesXml, error);
    return error->isEmpty();
}

QString CellFormatter::codeOf(int style) const
{
    const QString code = m_styles.formatCode(style, m_options.locale);
    // compare returns 0 for a match, so "General" in any case becomes empty and callers test for
    // that alone.
    return code.compare(QLatin1String("General"), Qt::CaseInsensitive) ? code : QString();
}

void CellFormatter::fill(KSheetCell* cell, const QString& type, const QString& stored,
                         const QString& string) const
{
    // Branches that cannot read the stored value leave this kind and do not touch cell->value.
    cell->kind = KSheetCell::Text;
    if (type == QLatin1String("s") || type == QLatin1String("inlineStr") ||
        type == QLatin1String("str")) {
        // A text section ("@") may put words around the text.
        const QString text = type == QLatin1String("str") ? decodeEscapes(stored) : string;
        const QString code = cell->style ? codeOf(cell->style) : QString();
        cell->text = code.isEmpty() ? text : KNumberFormat::formatText(text, code);
    } else if (type == QLatin1String("e")) {
        cell->kind = KSheetCell::Error;
        cell->text = stored;
    } else if (type == QLatin1String("b")) {
        // An empty boolean is an empty cell, not FALSE.
        const QString v = stored.trimmed();
        const bool on = v == QLatin1String("1") || v == QLatin1String("true");
        if (on || v == QLatin1String("0") || v == QLatin1String("false")) {
            cell->kind = KSheetCell::Boolean;
            cell->value = on ? 1 : 0;
            cell->text = on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else {
            cell->text = v;
        }
    } else if (type == QLatin1String("d")) {
        double serial = 0;
        QString display;
        if (isoToSerial(stored, m_options.date1904, &serial, &display)) {
            // Shown in the cell's format when it has one, else as an ISO date.
            const QString code = codeOf(cell->style);
            cell->kind = KSheetCell::Date;
            cell->value = serial;
            cell->text = code.isEmpty() ? display : KNumberFormat::format(serial, code, m_options);
        } else {
            cell->text = stored;
        }
    } else {
        bool ok = false;
        // Numbers and unknown types land here. An empty value fails the conversion and stays empty
        // text; "nan" and "inf" can convert, hence the isfinite test.
        const double d = stored.toDouble(&ok);
        if (ok && std::isfinite(d)) {
            const QString code = codeOf(cell->style);
            // Only the format code tells a date from a number: 44197 is a Date under a date format
            // and a Number under General.
            cell->kind = KNumberFormat::isDateFormat(code) ? KSheetCell::Date : KSheetCell::Number;
            cell->value = d;
            cell->text = KNumberFormat::format(d, code.isEmpty() ? QStringLiteral("General") : code,
                                               m_options);
        } else {
            cell->text = stored;
        }
    }
}

} // namespace KXlsx
