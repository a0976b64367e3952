#include "knumberformatparts.h"

#include <cstdio>

namespace knumfmt
{

// General: as many digits as fit in eleven characters, in scientific notation when the
// value is too large or too small to show that way.
void appendGeneral(QString& out, double a, QChar point)
{
    if (a == 0) {
        out += QLatin1Char('0');
        return;
    }
    Decimal v = Decimal::of(a);
    const int e10 = v.e - 1; // exponent of the first digit
    bool scientific = e10 >= 11;
    if (!scientific && e10 >= 0) {
        Decimal r = v;
        r.roundDecimals(qMax(0, 9 - e10));
        if (r.integerDigits() > 11) {
            scientific = true;
        } else {
            v = r;
        }
    } else if (!scientific) {
        const int needed = v.n - e10 - 1; // decimals to show every digit
        if (needed > 9 && e10 < -4)
            scientific = true;
        else
            v.roundDecimals(9);
    }
    if (!scientific) {
        appendDigits(out, integerDigits(v));
        if (v.integerDigits() == 0)
            out += QLatin1Char('0');
        const int decimals = v.n - v.e;
        if (decimals > 0) {
            out += point;
            for (int i = 0; i < decimals; ++i)
                out += QLatin1Char(v.digit(i));
        }
        return;
    }
    Decimal m = Decimal::of(a);
    int exponent = m.e - 1;
    const int expWidth = qAbs(exponent) >= 100 ? 3 : 2;
    m.roundDigits(1 + 5 - (expWidth - 2));
    exponent = m.e - 1;
    out += QLatin1Char(m.d[0]);
    if (m.n > 1) {
        out += point;
        for (int i = 1; i < m.n; ++i)
            out += QLatin1Char(m.d[i]);
    }
    out += QLatin1Char('E');
    out += exponent < 0 ? QLatin1Char('-') : QLatin1Char('+');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", qAbs(exponent));
    out += QLatin1String(buf);
}

namespace
{

// Scientific: the exponent a multiple of the integer placeholders, so "##0.0E+0" shows
// engineering notation. Rounds v to the mantissa shown and returns the exponent.
int roundScientific(Decimal& v, const Section& s)
{
    int exponent = 0;
    const int step = qMax(1, s.intDigits);
    if (!v.isZero()) {
        for (int pass = 0; pass < 2; ++pass) {
            const int e10 = v.e - 1;
            exponent = int(std::floor(double(e10) / step)) * step;
            Decimal m = v;
            m.e -= exponent;
            m.roundDecimals(s.fracDigits);
            if (m.e - 1 + exponent == e10 || pass == 1) {
                v = m;
                break;
            }
            v.roundDigits(m.n); // carried into a new leading digit: choose again
            v.e = m.e + exponent;
        }
    }
    return exponent;
}

// The decimal at place, for its placeholder: trailing zeros show only under '0'.
void appendDecimal(QString& out, const Decimal& v, int place, int decimals, QChar placeholder)
{
    const char c = v.digit(place);
    bool restZero = true;
    for (int j = place; j < decimals && restZero; ++j)
        restZero = v.digit(j) == '0';
    if (!restZero || placeholder == QLatin1Char('0'))
        out += QLatin1Char(c);
    else if (placeholder == QLatin1Char('?'))
        out += QLatin1Char(' ');
}

// Where the integer part ends: the first point or exponent.
int integerEnd(const QVector<Token>& tk)
{
    for (int i = 0; i < tk.size(); ++i)
        if (tk[i].type == T::Point || tk[i].type == T::Exp)
            return i;
    return int(tk.size());
}

} // namespace

void formatNumber(QString& out, const Section& s, double a, bool minus, const Style& st)
{
    if (s.fraction) {
        formatFraction(out, s, a, minus, st);
        return;
    }
    const QVector<Token>& tk = s.tokens;
    Decimal v = Decimal::of(a);
    if (!v.isZero())
        v.e += 2 * s.percent - 3 * s.scale;

    Digits intDigits, expDigits;
    int exponent = 0;
    if (s.exp >= 0) {
        exponent = roundScientific(v, s);
        intDigits = integerDigits(v);
        if (s.intDigits == 0 && intDigits.isEmpty() && v.isZero())
            intDigits.append('0');
        expDigits = digitsOf(qAbs(exponent));
    } else {
        v.roundDecimals(s.fracDigits);
        intDigits = integerDigits(v);
    }
    // A number that rounds to nothing shows no minus; a code of text alone keeps it.
    if (minus && (!v.isZero() || s.intDigits + s.fracDigits == 0))
        out += QLatin1Char('-');

    IntegerFiller integer(intDigits, s.intDigits, s.group, st.group);
    IntegerFiller expFiller(expDigits, s.expDigits, false, st.group);
    int fracSeen = 0;
    bool intPrinted = s.intDigits > 0;
    const int intEnd = integerEnd(tk);
    auto printBareInteger = [&] {
        // No integer placeholders ("\$.00"): the integer still shows before the point.
        if (!intPrinted) {
            appendDigits(out, intDigits);
            intPrinted = true;
        }
    };
    for (int i = 0; i < tk.size(); ++i) {
        const Token& t = tk[i];
        switch (t.type) {
        case T::Digit:
            if (i < intEnd) {
                integer.fill(out, t.ch);
            } else if (s.exp < 0 || i < s.exp) {
                appendDecimal(out, v, fracSeen++, s.fracDigits, t.ch);
            } else {
                expFiller.fill(out, t.ch);
            }
            break;
        case T::Point:
            if (i == intEnd) {
                printBareInteger();
                out += st.point;
            } else {
                out += QLatin1Char('.');
            }
            break;
        case T::Exp:
            printBareInteger();
            out += t.ch;
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (t.count)
                out += QLatin1Char('+');
            if (s.expDigits == 0)
                appendDigits(out, expDigits);
            break;
        default:
            appendLiteralToken(out, t);
            break;
        }
    }
}

} // namespace knumfmt
