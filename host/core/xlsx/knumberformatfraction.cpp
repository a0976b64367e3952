#include "knumberformatparts.h"

namespace knumfmt
{

namespace
{

// The fraction p/q with q <= maxDen nearest x >= 0 among the convergents of its
// continued fraction, as spreadsheets choose it (1/7 for 0.14159 under "??/??", not the
// nearer 14/99).
void approximate(double x, qint64 maxDen, double* num, qint64* den)
{
    double p0 = 0, p1 = 1;
    qint64 q0 = 1, q1 = 0;
    double r = x;
    for (int i = 0; i < 64; ++i) {
        const double a = std::floor(r);
        if (a > 1e15)
            break;
        const qint64 ai = qint64(a);
        const qint64 q2 = q0 + ai * q1;
        if (q2 > maxDen)
            break;
        const double p2 = p0 + a * p1;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        const double rest = r - a;
        if (rest < 1e-12)
            break;
        r = 1 / rest;
    }
    if (q1 == 0) {
        *num = std::round(x);
        *den = 1;
        return;
    }
    *num = p1;
    *den = q1;
}

// The value as whole, numerator and denominator, as the section's placeholders and
// denominator allow.
void fractionOf(const Section& s, double a, double* whole, double* num, qint64* den)
{
    Decimal scaled = Decimal::of(a);
    scaled.e += 2 * s.percent - 3 * s.scale;
    const double v = scaled.isZero() ? 0.0 : a * std::pow(10.0, 2 * s.percent - 3 * s.scale);
    double f = v;
    if (s.fracIntPart) {
        *whole = std::floor(v);
        f = v - *whole;
    }
    if (v >= 1e15) {
        *whole = s.fracIntPart ? v : 0;
        *num = s.fracIntPart ? 0 : v;
    } else if (s.fixedDen > 0) {
        *den = s.fixedDen;
        *num = std::round(f * double(*den));
        if (s.fracIntPart && *num >= double(*den)) {
            *whole += std::floor(*num / double(*den));
            *num = std::fmod(*num, double(*den));
        }
    } else {
        const int places = qBound(1, s.denDigits, 7);
        qint64 maxDen = 1;
        for (int i = 0; i < places; ++i)
            maxDen *= 10;
        approximate(f, maxDen - 1, num, den);
        if (s.fracIntPart && *num >= double(*den)) {
            *whole += 1;
            *num = 0;
            *den = 1;
        }
    }
}

} // namespace

void formatFraction(QString& out, const Section& s, double a, bool minus, const Style& st)
{
    const QVector<Token>& tk = s.tokens;
    double whole = 0, num = 0;
    qint64 den = 1;
    fractionOf(s, a, &whole, &num, &den);
    const bool blank = s.fracIntPart && num == 0 && !s.numHasZero;
    if (minus)
        out += QLatin1Char('-');

    Digits intDigits;
    if (whole > 0)
        intDigits = integerDigits(Decimal::of(whole));
    else if (blank)
        intDigits.append('0');
    Digits numDigits;
    if (!blank) {
        if (num > 0)
            numDigits = integerDigits(Decimal::of(num));
        else
            numDigits.append('0');
    }
    const Digits denDigits = digitsOf(den);

    IntegerFiller integer(intDigits, s.intDigits, s.group, st.group);
    IntegerFiller numerator(numDigits, s.numEnd - s.numBegin, false, st.group);
    int denSeen = 0;
    bool denPrinted = false;
    for (int i = 0; i < tk.size(); ++i) {
        const Token& t = tk[i];
        if (i < s.numBegin && t.type == T::Digit) {
            integer.fill(out, t.ch);
        } else if (i >= s.numBegin && i < s.numEnd) {
            if (blank)
                out += t.ch == QLatin1Char('#') ? QString() : QStringLiteral(" ");
            else
                numerator.fill(out, t.ch);
        } else if (i == s.slash) {
            out += blank ? QLatin1Char(' ') : QLatin1Char('/');
        } else if (i >= s.denBegin && i < s.denEnd) {
            if (blank) {
                if (t.ch != QLatin1Char('#'))
                    out += QLatin1Char(' ');
                continue;
            }
            if (s.fixedDen > 0) {
                if (!denPrinted)
                    appendDigits(out, denDigits);
                denPrinted = true;
                continue;
            }
            // Left-aligned: the digits, then the rest of the placeholders as padding.
            const bool last = i + 1 == s.denEnd;
            if (denSeen < denDigits.size()) {
                if (last)
                    for (int j = denSeen; j < denDigits.size(); ++j)
                        out += QLatin1Char(denDigits[j]);
                else
                    out += QLatin1Char(denDigits[denSeen]);
            } else if (t.ch == QLatin1Char('?')) {
                out += QLatin1Char(' ');
            }
            ++denSeen;
        } else if (t.type == T::Digit) {
            // Placeholders after the fraction show nothing.
        } else {
            appendLiteralToken(out, t);
        }
    }
}

} // namespace knumfmt
