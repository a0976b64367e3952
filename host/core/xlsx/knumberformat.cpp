#include "knumberformatparts.h"

#include <cmath>

namespace knumfmt
{
namespace
{

bool matches(const Section& s, double value)
{
    const double x = s.operand;
    switch (s.op.unicode()) {
    case '<':
        return value < x;
    case '>':
        return value > x;
    case '=':
        return value == x;
    case 'l':
        return value <= x;
    case 'g':
        return value >= x;
    case 'n':
        return value != x;
    default:
        return false;
    }
}

// Whether section i of a code with conditions shows value: its own condition holds and
// those of the sections before it do not.
bool admits(const Parsed& p, int i, double value)
{
    for (int j = 0; j < i; ++j)
        if (p.sections[j].hasCondition && matches(p.sections[j], value))
            return false;
    return !p.sections[i].hasCondition || matches(p.sections[i], value);
}

// A section that only negative numbers reach writes its own sign: "[<0]0;0" and, in
// "[>=-10]0;0", the second section (whose condition is the first one's opposite). The set a section
// admits is bounded by the conditions' operands, so probing at them (and just past them), zero and
// far out finds any number it admits that is not negative.
bool admitsNonNegative(const Parsed& p, int i)
{
    QVarLengthArray<double, 16> probes = {0.0, 1e300};
    for (int j = 0; j <= i; ++j) {
        if (!p.sections[j].hasCondition)
            continue;
        const double x = p.sections[j].operand;
        probes.append(x);
        probes.append(std::nextafter(x, 1e308));
    }
    for (double probe : probes)
        if (probe >= 0 && admits(p, i, probe))
            return true;
    return false;
}

// Which section shows the value, and whether a minus goes before it. Null when no
// section's condition admits it.
const Section* pickSection(const Parsed& p, double value, bool* minus)
{
    const int count = qMin(p.sections.size(), 3);
    bool conditions = false;
    for (int i = 0; i < count; ++i)
        conditions |= p.sections[i].hasCondition;
    *minus = false;
    if (!conditions) {
        if (value < 0 && count >= 2)
            return &p.sections[1];
        if (value == 0 && count >= 3)
            return &p.sections[2];
        *minus = value < 0;
        return &p.sections[0];
    }
    for (int i = 0; i < count; ++i) {
        if (!admits(p, i, value))
            continue;
        // The third section, "the rest", keeps the minus whatever it is left with.
        const bool rest = i >= 2 && !p.sections[i].hasCondition;
        *minus = value < 0 && (rest || admitsNonNegative(p, i));
        return &p.sections[i];
    }
    return nullptr;
}

QString formatParsed(double value, const Parsed& p, const KNumberFormat::Options& opts)
{
    bool minus = false;
    const Section* s = pickSection(p, value, &minus);
    if (!s)
        return kOverflow;
    const Style style{opts.locale.decimalPoint(), opts.locale.groupSeparator()};
    QString out;
    out.reserve(24);
    const double a = std::fabs(value);
    switch (s->kind) {
    case Kind::Date:
        if (s->longDate || s->longTime) {
            const QString code =
                s->longDate ? longDateCode(opts.locale) : longTimeCode(opts.locale);
            const QSharedPointer<const Parsed> inner = parsed(code);
            if (!inner->sections.isEmpty() && !inner->sections[0].longDate &&
                !inner->sections[0].longTime)
                return formatParsed(value, *inner, opts);
            return kOverflow;
        }
        formatDate(out, *s, minus ? value : a, opts, style.point);
        break;
    case Kind::General:
        if (minus)
            out += QLatin1Char('-');
        for (const Token& t : s->tokens) {
            if (t.type == T::General)
                appendGeneral(out, a, style.point);
            else
                appendLiteralToken(out, t);
        }
        break;
    case Kind::Text:
        if (value < 0)
            out += QLatin1Char('-');
        appendGeneral(out, a, style.point);
        break;
    case Kind::Number:
        formatNumber(out, *s, a, minus, style);
        break;
    }
    return out;
}

} // namespace
} // namespace knumfmt

using namespace knumfmt;

QString KNumberFormat::format(double value, const QString& code, const Options& opts)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    return formatParsed(value, *parsed(code), opts);
}

QString KNumberFormat::formatText(const QString& text, const QString& code)
{
    const QSharedPointer<const Parsed> p = parsed(code);
    const Section* s = nullptr;
    if (p->sections.size() >= 4) {
        s = &p->sections[3];
    } else {
        for (const Section& candidate : p->sections) {
            if (candidate.kind == Kind::Text) {
                s = &candidate;
                break;
            }
        }
    }
    if (!s)
        return text;
    QString out;
    for (const Token& t : s->tokens) {
        if (t.type == T::At)
            out += text;
        else if (t.type == T::Literal)
            out += t.text;
    }
    return out;
}

bool KNumberFormat::isDateFormat(const QString& code)
{
    const QSharedPointer<const Parsed> p = parsed(code);
    const int count = qMin(p->sections.size(), 3);
    for (int i = 0; i < count; ++i)
        if (p->sections[i].kind == Kind::Date)
            return true;
    return false;
}
