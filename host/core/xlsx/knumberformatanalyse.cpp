/*
 * Settles what kind of value a parsed format section shows and prepares its tokens for the
 * formatters. finishSection surveys the tokens, picks the kind, and sends date sections through
 * analyseDate and number sections through findFraction, resolveCommas and indexNumber. That order
 * matters: commas are read differently inside a fraction, and the comma pass changes the token
 * list, so the final indexes are taken last. Results travel in the Section itself, as rewritten
 * tokens plus flags, counts and positions.
 */
#include "knumberformatparts.h"

namespace knumfmt
{

namespace
{

// A month ("m", "mm") right after an hour or right before a second is a minute.
void resolveMinutes(QVector<Token>& tokens)
{
    // Index of the nearest date token to the left; literals in between do not count. In
    // "yyyy-mm-dd hh:mm" the first mm stands between year and day and stays a month, while the
    // second follows an hour and becomes a minute.
    int previous = -1;
    for (int i = 0; i < tokens.size(); ++i) {
        if (!isDateToken(tokens[i].type))
            continue;
        Token& t = tokens[i];
        // Three or more letters spell a month name, so they stay a month even beside an hour.
        if (t.type == T::Month && t.count <= 2) {
            bool minute = previous >= 0 && (tokens[previous].type == T::Hour ||
                                            tokens[previous].type == T::ElapsedH);
            for (int j = i + 1; !minute && j < tokens.size(); ++j) {
                if (!isDateToken(tokens[j].type))
                    continue;
                // The nearest date token to the right decides alone, whatever it is: "mm:ss" finds
                // a second here, "mm-dd ss" finds a day.
                minute = tokens[j].type == T::Second || tokens[j].type == T::ElapsedS;
                break;
            }
            if (minute)
                t.type = T::Minute;
        }
        previous = i;
    }
}

// Reduces a date section to date parts and literals. Minutes are settled first because the time
// test below goes by token type.
void analyseDate(Section& s)
{
    resolveMinutes(s.tokens);
    QVector<Token> out;
    out.reserve(s.tokens.size());
    for (int i = 0; i < s.tokens.size(); ++i) {
        const Token& t = s.tokens[i];
        if (t.type == T::Point) {
            // The point and the zeros after it become one token. "ss.0000" swallows four zeros but
            // shows three digits; a point with no zero behind it falls through and is kept as
            // text.
            int zeros = 0;
            while (i + 1 + zeros < s.tokens.size() && s.tokens[i + 1 + zeros].type == T::Digit &&
                   s.tokens[i + 1 + zeros].ch == QLatin1Char('0'))
                ++zeros;
            if (zeros > 0) {
                const int shown = qMin(zeros, 3);
                out.append({T::SubSecond, shown, QChar(), QString()});
                // The widest sub-second of the section sets the unit momentOf rounds to.
                s.subSecond = qMax(s.subSecond, shown);
                i += zeros;
                continue;
            }
        }
        if (t.type == T::AmPm)
            s.twelveHour = true;
        // The range test depends on the order of the enumerators between Hour and ElapsedS.
        // showsTime makes momentOf round to the nearest unit instead of cutting down.
        if (t.type == T::AmPm || (t.type >= T::Hour && t.type <= T::ElapsedS))
            s.showsTime = true;
        if (isDateToken(t.type) || t.type == T::AmPm || t.type == T::Literal) {
            out.append(t);
            continue;
        }
        // Placeholders and signs mean nothing in a date: they show as written.
        QString text;
        switch (t.type) {
        // The slashes of "m/d/yyyy" and the comma of "mmmm d, yyyy" turn into literals here.
        case T::Digit:
        case T::LitDigit:
        case T::Point:
        case T::Comma:
        case T::Percent:
        case T::Slash:
        case T::At:
            text = t.ch;
            break;
        case T::Exp:
            text = QString(t.ch) + (t.count ? QLatin1Char('+') : QLatin1Char('-'));
            break;
        default:
            break;
        }
        addLiteral(out, text);
    }
    s.tokens = out;
}

// Fractions: placeholders, "/", then placeholders or a fixed denominator.
void findFraction(Section& s)
{
    const QVector<Token>& tk = s.tokens;
    for (int i = 0; i < tk.size() && !s.fraction; ++i) {
        if (tk[i].type != T::Slash || i == 0 || tk[i - 1].type != T::Digit)
            continue;
        if (i + 1 >= tk.size() || (tk[i + 1].type != T::Digit && tk[i + 1].type != T::LitDigit))
            continue;
        // A point or an exponent anywhere in the section rules a fraction out; the slash is then
        // no division.
        bool pointOrExp = false;
        for (const Token& t : tk)
            pointOrExp |= t.type == T::Point || t.type == T::Exp;
        if (pointOrExp)
            break;
        s.fraction = true;
        s.slash = i;
        s.numEnd = i;
        s.numBegin = i;
        // The numerator is the unbroken run of placeholders touching the slash. In "# ?/?" the
        // space ends it, and the "#" further left sets fracIntPart, so a whole part is shown
        // separately.
        while (s.numBegin > 0 && tk[s.numBegin - 1].type == T::Digit)
            --s.numBegin;
        for (int j = s.numBegin; j < s.numEnd; ++j)
            s.numHasZero |= tk[j].ch == QLatin1Char('0');
        for (int j = 0; j < s.numBegin; ++j)
            s.fracIntPart |= tk[j].type == T::Digit;
        s.denBegin = i + 1;
        s.denEnd = s.denBegin;
        bool fixed = false;
        while (s.denEnd < tk.size() &&
               (tk[s.denEnd].type == T::Digit || tk[s.denEnd].type == T::LitDigit)) {
            fixed |= tk[s.denEnd].type == T::LitDigit;
            ++s.denEnd;
        }
        if (fixed) {
            // One literal digit fixes the denominator: "# ?/16" gives 16. Anything but 1 to 9 adds
            // a zero, so "?/10" gives 10. The bound stops the loop early enough to keep the result
            // below 1000000000, within a 32-bit int.
            for (int j = s.denBegin; j < s.denEnd && s.fixedDen < 100000000; ++j) {
                const ushort d = tk[j].ch.unicode();
                s.fixedDen = s.fixedDen * 10 + (d >= '1' && d <= '9' ? d - '0' : 0);
            }
            if (s.fixedDen <= 0)
                s.fixedDen = 1;
        } else {
            s.denDigits = s.denEnd - s.denBegin;
        }
    }
}

// Commas: between placeholders they group thousands, after the last one of the
// integer (or of the whole number) they divide by a thousand each. Digits outside a
// fraction become text.
void resolveCommas(Section& s)
{
    // The old list stays intact until the loop is over, so the positions found by findFraction
    // remain valid while out is built.
    QVector<Token>& tk = s.tokens;
    int point = -1;
    for (int i = 0; i < tk.size(); ++i) {
        if (tk[i].type == T::Exp && s.exp < 0)
            s.exp = i;
        if (tk[i].type == T::Point && point < 0 && s.exp < 0)
            point = i;
    }
    // From the exponent on, commas are plain text.
    const int numberEnd = s.exp >= 0 ? s.exp : tk.size();
    bool digitBefore = false;
    QVector<Token> out;
    out.reserve(tk.size());
    for (int i = 0; i < tk.size(); ++i) {
        const Token& t = tk[i];
        if (t.type == T::Digit && i < numberEnd)
            digitBefore = true;
        if (t.type == T::Percent)
            ++s.percent;
        if (t.type == T::LitDigit && !s.fraction) {
            // Outside a fraction a digit is text, kept apart so placeholders stay put.
            out.append({T::Literal, 0, QChar(), QString(t.ch)});
            continue;
        }
        if (t.type != T::Comma || i >= numberEnd || (s.fraction && i >= s.numBegin) ||
            !digitBefore) {
            if (t.type == T::Comma)
                addLiteral(out, QStringLiteral(","));
            else
                out.append(t);
            continue;
        }
        int next = i + 1;
        while (next < tk.size() && tk[next].type == T::Comma)
            ++next;
        // A comma before the point looks no further than the point: in "0,.0" it ends the integer
        // part and scales, despite the zero behind the point.
        const int partEnd = point >= 0 && i < point ? point : numberEnd;
        bool digitAfter = false;
        for (int k = i + 1; k < partEnd && !digitAfter; ++k)
            digitAfter = tk[k].type == T::Digit;
        // In "#,##0,," the first comma has a placeholder next to it and sets grouping; the other
        // two have none after them and raise scale to 2, a division by a million. In 0,"x"0 the
        // comma fits neither case and stays text.
        if (next < tk.size() && tk[next].type == T::Digit && (point < 0 || i < point))
            s.group = true;
        else if (!digitAfter)
            ++s.scale;
        else
            addLiteral(out, QStringLiteral(","));
    }
    tk = out;
}

// The indexes and placeholder counts, on the final tokens.
void indexNumber(Section& s)
{
    const QVector<Token>& tk = s.tokens;
    // The exp found earlier is a position in the old list; dropped commas have shifted what
    // follows them.
    s.exp = -1;
    int point = -1;
    int slash = -1;
    for (int i = 0; i < tk.size(); ++i) {
        if (tk[i].type == T::Exp && s.exp < 0)
            s.exp = i;
        if (tk[i].type == T::Point && point < 0 && s.exp < 0 && !s.fraction)
            point = i;
        if (tk[i].type == T::Slash && s.fraction && slash < 0 && i > 0 &&
            tk[i - 1].type == T::Digit)
            slash = i;
    }
    if (s.fraction) {
        s.slash = slash;
        s.numEnd = slash;
        s.numBegin = slash;
        while (s.numBegin > 0 && tk[s.numBegin - 1].type == T::Digit)
            --s.numBegin;
        s.denBegin = slash + 1;
        s.denEnd = s.denBegin;
        while (s.denEnd < tk.size() &&
               (tk[s.denEnd].type == T::Digit || tk[s.denEnd].type == T::LitDigit))
            ++s.denEnd;
        for (int i = 0; i < s.numBegin; ++i)
            s.intDigits += tk[i].type == T::Digit;
        return;
    }
    // "0.00E+00" counts one integer, two fraction and two exponent placeholders. Without a point
    // the integer part runs to the exponent, or to the end.
    const int intEnd = point >= 0 ? point : (s.exp >= 0 ? s.exp : tk.size());
    for (int i = 0; i < tk.size(); ++i) {
        if (tk[i].type != T::Digit)
            continue;
        if (i < intEnd)
            ++s.intDigits;
        else if (s.exp < 0 || i < s.exp)
            ++s.fracDigits;
        else
            ++s.expDigits;
    }
}

void analyseNumber(Section& s)
{
    findFraction(s);
    resolveCommas(s);
    indexNumber(s);
}

} // namespace

// Order of precedence: date, General, placeholders, "@". Dates come first because "ss.00" holds
// placeholders too.
Section finishSection(Section s)
{
    bool date = false, general = false, digits = false, at = false;
    for (const Token& t : qAsConst(s.tokens)) {
        date |= isDateToken(t.type) || t.type == T::AmPm;
        general |= t.type == T::General;
        digits |= t.type == T::Digit;
        at |= t.type == T::At;
    }
    // The real code depends on the reader's locale, so formatParsed fetches it when formatting;
    // these tokens need no analysis.
    if (s.longDate || s.longTime) {
        s.kind = Kind::Date;
        return s;
    }
    if (date) {
        s.kind = Kind::Date;
        analyseDate(s);
    } else if (general) {
        s.kind = Kind::General;
    } else if (digits) {
        s.kind = Kind::Number;
        analyseNumber(s);
    } else if (at) {
        s.kind = Kind::Text;
    } else {
        // A section of literals alone, or an empty one, counts as a number without placeholders.
        s.kind = Kind::Number;
        analyseNumber(s);
    }
    return s;
}

} // namespace knumfmt
