/*
 * Writes a serial day number as a date, a time or an elapsed time. formatDate checks the range,
 * has momentOf split the value once into calendar and clock parts, then walks the section's tokens
 * in order and lets appendCalendarPart or appendClockPart add each piece. Because the tokens share
 * one rounded Moment, date and time cannot disagree around midnight.
 */
#include "knumberformatparts.h"

#include <cstdio>

namespace knumfmt
{

namespace
{

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(qint64 z, int* y, int* m, int* d)
{
    // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
    // days. For z = 0 this gives era 4, yoe 369, doy 306 and mp 10: 1 January 1970.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// Pads with zeros up to width and never cuts: 123 at width 2 stays 123. Values are expected not to
// be negative, as zeros would go before the sign.
void appendPadded(QString& out, qint64 value, int width)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value);
    for (int i = int(end.ptr - buf); i < width; ++i)
        out += QLatin1Char('0');
    out += QLatin1String(buf, int(end.ptr - buf));
}

// A serial date-time split as the tokens show it.
struct Moment {
    // The defaults are serial 0 of the 1900 system, shown as day 0 of January.
    int year = 1900, month = 1, day = 0;
    int weekday = 0; // 1 is Monday, 7 Sunday
    int hour = 0, minute = 0, second = 0;
    qint64 fraction = 0; // of the second, in the finest sub-second shown
    qint64 totalSeconds = 0;
};

// Needs a value that is not negative, which formatDate ensures; the divisions and remainders below
// rely on it.
Moment momentOf(const Section& s, double value, bool date1904)
{
    qint64 perSecond = 1;
    for (int i = 0; i < s.subSecond; ++i)
        perSecond *= 10;
    const qint64 perDay = 86400 * perSecond;
    // Rounded once, to the second (or the fraction shown): 0.9999999 is midnight of the
    // next day. A date alone is the day the value is in.
    const qint64 units = qint64(std::floor(value * double(perDay) + (s.showsTime ? 0.5 : 0)));
    const qint64 days = units / perDay;
    const qint64 inDay = units % perDay;
    const qint64 secondsOfDay = inDay / perSecond;
    Moment at;
    at.fraction = inDay % perSecond;
    // Counted from serial 0, not from midnight, for the elapsed tokens: 1.5 gives 129600.
    at.totalSeconds = units / perSecond;
    at.hour = int(secondsOfDay / 3600);
    at.minute = int(secondsOfDay / 60 % 60);
    at.second = int(secondsOfDay % 60);

    int y = 1900, m = 1, d = 0, weekday = 0; // weekday: 0 is Sunday
    if (date1904) {
        // Day 0 is 1904-01-01, 24107 days before 1970. Adding 1462 turns the count into a 1900
        // serial for the weekday.
        civilFromDays(days - 24107, &y, &m, &d);
        weekday = int((days + 1462 + 6) % 7);
    } else {
        // The 1900 system counts 1900-02-29, a day that never was, as day 60.
        if (days == 60) {
            m = 2;
            d = 29;
        } else if (days > 0) {
            // Serials after 60 lose one day more, for the day that never was: 45000 - 2 - 25567 =
            // 19431, which is 2023-03-15.
            civilFromDays(days - (days < 60 ? 1 : 2) - 25567, &y, &m, &d);
        }
        weekday = int((days + 6) % 7);
    }
    at.year = y;
    at.month = m;
    at.day = d;
    // Qt's dayName counts Sunday as 7.
    at.weekday = weekday == 0 ? 7 : weekday;
    return at;
}

void appendCalendarPart(QString& out, const Token& t, const Moment& at, const QLocale& loc)
{
    switch (t.type) {
    case T::Year:
        if (t.count <= 2)
            appendPadded(out, at.year % 100, 2);
        else
            appendPadded(out, at.year, 4);
        break;
    case T::Month:
        // Five letters give the initial of the month; four, or more than five, the full name.
        if (t.count == 1)
            appendPadded(out, at.month, 1);
        else if (t.count == 2)
            appendPadded(out, at.month, 2);
        else if (t.count == 3)
            out += loc.monthName(at.month, QLocale::ShortFormat);
        else if (t.count == 5)
            out += loc.monthName(at.month, QLocale::LongFormat).left(1);
        else
            out += loc.monthName(at.month, QLocale::LongFormat);
        break;
    case T::Day:
        if (t.count <= 2)
            appendPadded(out, at.day, t.count);
        else if (t.count == 3)
            out += loc.dayName(at.weekday, QLocale::ShortFormat);
        else
            out += loc.dayName(at.weekday, QLocale::LongFormat);
        break;
    default:
        break;
    }
}

// Clock parts, elapsed time, AM/PM and literals.
void appendClockPart(QString& out, const Token& t, const Section& s, const Moment& at,
                     const QLocale& loc, QChar point)
{
    switch (t.type) {
    case T::Hour: {
        int h = at.hour;
        if (s.twelveHour)
            h = h % 12 == 0 ? 12 : h % 12;
        appendPadded(out, h, qMin(t.count, 2));
        break;
    }
    case T::Minute:
        appendPadded(out, at.minute, qMin(t.count, 2));
        break;
    case T::Second:
        appendPadded(out, at.second, qMin(t.count, 2));
        break;
    case T::SubSecond: {
        char buf[8];
        // Digits are printed at the section's widest sub-second, then cut to this token's count:
        // with 256 thousandths, ".0" shows 2. At most three digits keep buf large enough.
        std::snprintf(buf, sizeof buf, "%0*lld", s.subSecond, static_cast<long long>(at.fraction));
        out += point;
        out += QLatin1String(buf, t.count);
        break;
    }
    case T::ElapsedH:
        appendPadded(out, at.totalSeconds / 3600, qMin(t.count, 16));
        break;
    case T::ElapsedM:
        appendPadded(out, at.totalSeconds / 60, qMin(t.count, 16));
        break;
    case T::ElapsedS:
        appendPadded(out, at.totalSeconds, qMin(t.count, 16));
        break;
    case T::AmPm: {
        // Goes by the 24-hour value, not the hour shown.
        const bool pm = at.hour >= 12;
        if (t.count == 1) {
            // The token's text holds the two letters, morning first.
            out += t.text.at(pm ? 1 : 0);
        } else if (t.count == 2) {
            out += pm ? QStringLiteral("下午") : QStringLiteral("上午");
        } else {
            QString text = pm ? loc.pmText() : loc.amText();
            if (text.isEmpty())
                text = pm ? QStringLiteral("PM") : QStringLiteral("AM");
            out += text;
        }
        break;
    }
    case T::Literal:
        out += t.text;
        break;
    default:
        break;
    }
}

} // namespace

void formatDate(QString& out, const Section& s, double value, const KNumberFormat::Options& opts,
                QChar point)
{
    // The last day a workbook can hold, 9999-12-31, in either system.
    const double maxSerial = opts.date1904 ? 2957004 : 2958466;
    if (value < 0 || value >= maxSerial) {
        out += kOverflow;
        return;
    }
    const Moment at = momentOf(s, value, opts.date1904);
    // A section's own language changes names and AM/PM texts; the decimal point still comes from
    // the caller.
    const QLocale& loc = s.hasNames ? s.names : opts.locale;
    for (const Token& t : s.tokens) {
        if (t.type == T::Year || t.type == T::Month || t.type == T::Day)
            appendCalendarPart(out, t, at, loc);
        else
            appendClockPart(out, t, s, at, loc, point);
    }
}

} // namespace knumfmt
