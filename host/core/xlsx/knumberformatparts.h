#pragma once
// What the pieces of the number-format engine share: the parsed code, the decimal
// digits of a value, and the steps each kind of section is shown with.

#include "knumberformat.h"

#include <QSharedPointer>
#include <QVarLengthArray>
#include <QVector>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace knumfmt
{

// What a value too large or too small for its date format shows, as in a grid.
const QString kOverflow = QStringLiteral("######");

enum class T : quint8 {
    Literal,  // text as is
    Digit,    // ch: '0', '#' or '?'
    LitDigit, // '1' to '9': part of a fixed denominator, else a literal
    Point,
    Comma,   // resolved to Group, Scale or a literal after parsing
    Percent, // shown, and the value times 100
    Exp,     // ch: 'E' or 'e'; count 1 for "E+", 0 for "E-"
    Slash,
    At,
    General,
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    SubSecond, // count: digits
    AmPm,      // count 0: AM/PM, 1: A/P (text holds the two letters), 2: 上午/下午
    ElapsedH,
    ElapsedM,
    ElapsedS,
};

struct Token {
    T type;
    int count = 0;
    QChar ch;
    QString text;
};

enum class Kind { Number, Date, Text, General };

struct Section {
    QVector<Token> tokens;
    Kind kind = Kind::Number;
    bool hasCondition = false;
    QChar op; // '<', '>', '=', 'l' (<=), 'g' (>=), 'n' (<>)
    double operand = 0;
    // The locale's long date or time stands in for the section ([$-F800], [$-F400]).
    bool longDate = false;
    bool longTime = false;
    // Month and day names, AM and PM, of a locale tag ([$-409]); the reader's otherwise.
    bool hasNames = false;
    QLocale names;

    // Numbers: what the placeholders and signs ask.
    int percent = 0;
    int scale = 0; // thousands dropped by trailing commas
    bool group = false;
    int intDigits = 0;
    int fracDigits = 0;
    int expDigits = 0;
    int exp = -1; // token index of E+ / E-
    bool fraction = false;
    int numBegin = 0, numEnd = 0; // numerator placeholders [begin, end)
    int slash = -1;
    int denBegin = 0, denEnd = 0; // denominator tokens
    int denDigits = 0;            // placeholders when not fixed
    qint64 fixedDen = 0;
    bool fracIntPart = false;
    bool numHasZero = false;

    // Dates: 12-hour clock, and the finest sub-second shown.
    bool twelveHour = false;
    bool showsTime = false;
    int subSecond = 0;
};

struct Parsed {
    QVector<Section> sections;
};

inline bool isDateToken(T t)
{
    return t >= T::Year && t <= T::ElapsedS && t != T::AmPm;
}

// A value as decimal digits, rounded to the 15 significant digits a spreadsheet keeps,
// and then as a display rounds it: half away from zero on those digits, so 1.005 shows
// as 1.01 although the double is a little below it.
struct Decimal {
    char d[24];
    int n = 0; // significant digits; 0 for zero
    int e = 0; // the value is 0.d[0]d[1]... times 10^e

    static Decimal of(double a)
    {
        Decimal r;
        if (!(a > 0))
            return r;
        if (a < 1e15 && a == std::floor(a)) {
            // Whole numbers, the most common cells, are exact as they are.
            qint64 w = qint64(a);
            char rev[20];
            int k = 0;
            while (w > 0) {
                rev[k++] = char('0' + w % 10);
                w /= 10;
            }
            r.n = k;
            r.e = k;
            for (int i = 0; i < k; ++i)
                r.d[i] = rev[k - 1 - i];
            r.trim();
            return r;
        }
        char buf[40];
        // "d.dddddddddddddde+XX"; to_chars rounds as printf does, at a fraction of its cost.
        const auto end =
            std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::scientific, 14);
        *end.ptr = 0;
        int k = 0, i = 0;
        for (; buf[i] && buf[i] != 'e'; ++i)
            if (buf[i] >= '0' && buf[i] <= '9')
                r.d[k++] = buf[i];
        r.n = k;
        r.e = (buf[i] == 'e' ? std::atoi(buf + i + 1) : 0) + 1;
        r.trim();
        return r;
    }
    void trim()
    {
        while (n > 0 && d[n - 1] == '0')
            --n;
        if (n == 0)
            e = 0;
    }
    bool isZero() const { return n == 0; }
    // Keeps k significant digits.
    void roundDigits(int k)
    {
        if (n == 0 || k >= n)
            return;
        if (k < 0) {
            n = 0;
            e = 0;
            return;
        }
        const bool up = d[k] >= '5';
        n = k;
        if (up) {
            int i = k - 1;
            while (i >= 0 && d[i] == '9')
                d[i--] = '0';
            if (i >= 0) {
                ++d[i];
            } else {
                std::memmove(d + 1, d, size_t(n));
                d[0] = '1';
                ++n;
                ++e;
            }
        }
        trim();
    }
    void roundDecimals(int decimals) { roundDigits(e + decimals); }
    // The digit at a place: 0 is the first after the point, -1 the units.
    char digit(int place) const
    {
        const int index = e + place;
        return index >= 0 && index < n ? d[index] : '0';
    }
    int integerDigits() const { return n == 0 ? 0 : qMax(e, 0); }
};

using Digits = QVarLengthArray<char, 64>;

inline Digits integerDigits(const Decimal& v)
{
    Digits out;
    const int count = v.integerDigits();
    out.resize(count);
    for (int i = 0; i < count; ++i)
        out[i] = v.digit(i - count);
    return out;
}

inline Digits digitsOf(qint64 value)
{
    Digits out;
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, int(end.ptr - buf));
    return out;
}

inline void appendDigits(QString& out, const Digits& digits)
{
    for (char c : digits)
        out += QLatin1Char(c);
}

// Fills integer placeholders from the right; the first takes every digit left over.
// place is the digit's place from the right, for the group separators.
class IntegerFiller
{
public:
    IntegerFiller(const Digits& digits, int placeholders, bool group, QChar separator)
        : m_digits(digits), m_placeholders(placeholders), m_group(group), m_sep(separator)
    {
    }
    void fill(QString& out, QChar placeholder)
    {
        const int placeFromRight = m_placeholders - 1 - m_seen;
        const int len = m_digits.size();
        if (m_seen == 0)
            for (int i = 0; i < len - m_placeholders; ++i)
                put(out, QLatin1Char(m_digits[i]), len - 1 - i);
        const int index = len - 1 - placeFromRight;
        if (index >= 0)
            put(out, QLatin1Char(m_digits[index]), placeFromRight);
        else if (placeholder == QLatin1Char('0'))
            put(out, QLatin1Char('0'), placeFromRight);
        else if (placeholder == QLatin1Char('?'))
            put(out, QLatin1Char(' '), placeFromRight);
        ++m_seen;
    }

private:
    void put(QString& out, QChar c, int place)
    {
        out += c;
        if (m_group && place > 0 && place % 3 == 0)
            out += c == QLatin1Char(' ') ? QChar(QLatin1Char(' ')) : m_sep;
    }
    const Digits& m_digits;
    int m_placeholders;
    bool m_group;
    QChar m_sep;
    int m_seen = 0;
};

inline void appendLiteralToken(QString& out, const Token& t)
{
    switch (t.type) {
    case T::Literal:
        out += t.text;
        break;
    case T::LitDigit:
    case T::Slash:
        out += t.ch;
        break;
    case T::Percent:
        out += QLatin1Char('%');
        break;
    default:
        break;
    }
}

struct Style {
    QChar point;
    QChar group;
};

// Parsing (knumberformatparse.cpp, knumberformatanalyse.cpp).
void addLiteral(QVector<Token>& tokens, const QString& text);
int runLength(const QString& s, int i, QChar lower);
// Resolves what the tokens of a section mean: its kind, placeholders and indexes.
Section finishSection(Section s);
// The parsed code, from the shared cache.
QSharedPointer<const Parsed> parsed(const QString& code);

// Locale tags and the codes that follow the locale (knumberformatbuiltin.cpp).
bool localeOfId(uint id, QLocale* out);
QString longDateCode(const QLocale& locale);
QString longTimeCode(const QLocale& locale);

// Showing a section (knumberformatnumber.cpp, knumberformatfraction.cpp,
// knumberformatdate.cpp).
void appendGeneral(QString& out, double a, QChar point);
void formatNumber(QString& out, const Section& s, double a, bool minus, const Style& st);
void formatFraction(QString& out, const Section& s, double a, bool minus, const Style& st);
void formatDate(QString& out, const Section& s, double value, const KNumberFormat::Options& opts,
                QChar point);

} // namespace knumfmt
