#include "knumberformat.h"

#include <QHash>
#include <QMutex>
#include <QSharedPointer>
#include <QVarLengthArray>
#include <QVector>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Spreadsheets refuse codes longer than 255 characters; a longer one read from a file is
// shown as General rather than parsed at any length.
constexpr int kMaxCodeLength = 1024;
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

bool isDateToken(T t)
{
    return t >= T::Year && t <= T::ElapsedS && t != T::AmPm;
}

void addLiteral(QVector<Token>& tokens, const QString& text)
{
    if (text.isEmpty())
        return;
    if (!tokens.isEmpty() && tokens.last().type == T::Literal)
        tokens.last().text += text;
    else
        tokens.append({T::Literal, 0, QChar(), text});
}

int runLength(const QString& s, int i, QChar lower)
{
    int n = 0;
    while (i + n < s.size() && s.at(i + n).toLower() == lower)
        ++n;
    return n;
}

bool startsWithCi(const QString& s, int i, QLatin1String what)
{
    return s.midRef(i, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// The locales of the common Windows locale ids of tags ([$-407] is German, Germany).
bool localeOfId(uint id, QLocale* out)
{
    struct Entry {
        ushort id;
        QLocale::Language language;
        QLocale::Country country;
    };
    static const Entry table[] = {
        {0x0409, QLocale::English, QLocale::UnitedStates},
        {0x0809, QLocale::English, QLocale::UnitedKingdom},
        {0x0c09, QLocale::English, QLocale::Australia},
        {0x1009, QLocale::English, QLocale::Canada},
        {0x0407, QLocale::German, QLocale::Germany},
        {0x0807, QLocale::German, QLocale::Switzerland},
        {0x0c07, QLocale::German, QLocale::Austria},
        {0x040c, QLocale::French, QLocale::France},
        {0x080c, QLocale::French, QLocale::Belgium},
        {0x0c0c, QLocale::French, QLocale::Canada},
        {0x100c, QLocale::French, QLocale::Switzerland},
        {0x0410, QLocale::Italian, QLocale::Italy},
        {0x040a, QLocale::Spanish, QLocale::Spain},
        {0x0c0a, QLocale::Spanish, QLocale::Spain},
        {0x080a, QLocale::Spanish, QLocale::Mexico},
        {0x0416, QLocale::Portuguese, QLocale::Brazil},
        {0x0816, QLocale::Portuguese, QLocale::Portugal},
        {0x0413, QLocale::Dutch, QLocale::Netherlands},
        {0x0813, QLocale::Dutch, QLocale::Belgium},
        {0x041d, QLocale::Swedish, QLocale::Sweden},
        {0x0406, QLocale::Danish, QLocale::Denmark},
        {0x0414, QLocale::NorwegianBokmal, QLocale::Norway},
        {0x040b, QLocale::Finnish, QLocale::Finland},
        {0x0415, QLocale::Polish, QLocale::Poland},
        {0x0405, QLocale::Czech, QLocale::CzechRepublic},
        {0x040e, QLocale::Hungarian, QLocale::Hungary},
        {0x041f, QLocale::Turkish, QLocale::Turkey},
        {0x0419, QLocale::Russian, QLocale::Russia},
        {0x0422, QLocale::Ukrainian, QLocale::Ukraine},
        {0x0408, QLocale::Greek, QLocale::Greece},
        {0x0411, QLocale::Japanese, QLocale::Japan},
        {0x0412, QLocale::Korean, QLocale::SouthKorea},
        {0x0804, QLocale::Chinese, QLocale::China},
        {0x0404, QLocale::Chinese, QLocale::Taiwan},
        {0x0c04, QLocale::Chinese, QLocale::HongKong},
        {0x1004, QLocale::Chinese, QLocale::Singapore},
        {0x041e, QLocale::Thai, QLocale::Thailand},
        {0x042a, QLocale::Vietnamese, QLocale::Vietnam},
        {0x0421, QLocale::Indonesian, QLocale::Indonesia},
        {0x040d, QLocale::Hebrew, QLocale::Israel},
        {0x0401, QLocale::Arabic, QLocale::SaudiArabia},
    };
    for (const Entry& e : table) {
        if (e.id == id) {
            *out = QLocale(e.language, e.country);
            return true;
        }
    }
    return false;
}

// [<100], [Red], [$€-407], [h]: what a bracket says about the section.
void parseBracket(const QString& body, Section* section)
{
    if (body.isEmpty())
        return;
    const QChar c = body.at(0);
    if (c == QLatin1Char('$')) {
        const int dash = body.indexOf(QLatin1Char('-'));
        const QString symbol = body.mid(1, dash < 0 ? -1 : dash - 1);
        addLiteral(section->tokens, symbol);
        if (dash >= 0) {
            bool ok = false;
            const uint id = body.midRef(dash + 1).toUInt(&ok, 16);
            if (ok && (id & 0xFFFF) == 0xF800)
                section->longDate = true;
            else if (ok && (id & 0xFFFF) == 0xF400)
                section->longTime = true;
            else if (ok && localeOfId(id & 0xFFFF, &section->names))
                section->hasNames = true;
        }
        return;
    }
    if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('=')) {
        int i = 1;
        QChar op = c;
        if (body.size() > 1 && c == QLatin1Char('<') && body.at(1) == QLatin1Char('='))
            op = QLatin1Char('l'), i = 2;
        else if (body.size() > 1 && c == QLatin1Char('>') && body.at(1) == QLatin1Char('='))
            op = QLatin1Char('g'), i = 2;
        else if (body.size() > 1 && c == QLatin1Char('<') && body.at(1) == QLatin1Char('>'))
            op = QLatin1Char('n'), i = 2;
        bool ok = false;
        const double operand = body.midRef(i).trimmed().toDouble(&ok);
        if (ok) {
            section->hasCondition = true;
            section->op = op;
            section->operand = operand;
        }
        return;
    }
    const QChar lower = c.toLower();
    if ((lower == QLatin1Char('h') || lower == QLatin1Char('m') || lower == QLatin1Char('s')) &&
        runLength(body, 0, lower) == body.size()) {
        const T type = lower == QLatin1Char('h')   ? T::ElapsedH
                       : lower == QLatin1Char('m') ? T::ElapsedM
                                                   : T::ElapsedS;
        section->tokens.append({type, int(body.size()), QChar(), QString()});
    }
    // Colours, [DBNum1] and the like change how a value looks, not its text.
}

Section parseSection(const QString& s)
{
    Section section;
    QVector<Token>& tokens = section.tokens;
    const int n = s.size();
    for (int i = 0; i < n;) {
        const QChar c = s.at(i);
        const ushort u = c.unicode();
        if (u == '"') {
            const int end = s.indexOf(QLatin1Char('"'), i + 1);
            addLiteral(tokens, s.mid(i + 1, end < 0 ? -1 : end - i - 1));
            i = end < 0 ? n : end + 1;
        } else if (u == '\\') {
            if (i + 1 < n)
                addLiteral(tokens, s.mid(i + 1, 1));
            i += 2;
        } else if (u == '_') {
            addLiteral(tokens, QStringLiteral(" "));
            i += 2;
        } else if (u == '*') {
            // A fill repeats its character across the cell: no width here, so nothing.
            i += 2;
        } else if (u == '[') {
            const int end = s.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0) {
                addLiteral(tokens, s.mid(i));
                break;
            }
            parseBracket(s.mid(i + 1, end - i - 1), &section);
            i = end + 1;
        } else if (u == '0' || u == '#' || u == '?') {
            tokens.append({T::Digit, 0, c, QString()});
            ++i;
        } else if (u >= '1' && u <= '9') {
            tokens.append({T::LitDigit, 0, c, QString()});
            ++i;
        } else if (u == '.') {
            tokens.append({T::Point, 0, c, QString()});
            ++i;
        } else if (u == ',') {
            tokens.append({T::Comma, 0, c, QString()});
            ++i;
        } else if (u == '%') {
            tokens.append({T::Percent, 0, c, QString()});
            ++i;
        } else if (u == '/') {
            tokens.append({T::Slash, 0, c, QString()});
            ++i;
        } else if (u == '@') {
            tokens.append({T::At, 0, c, QString()});
            ++i;
        } else if ((u == 'E' || u == 'e') && i + 1 < n &&
                   (s.at(i + 1) == QLatin1Char('+') || s.at(i + 1) == QLatin1Char('-'))) {
            tokens.append({T::Exp, s.at(i + 1) == QLatin1Char('+') ? 1 : 0, c, QString()});
            i += 2;
        } else if (startsWithCi(s, i, QLatin1String("general"))) {
            tokens.append({T::General, 0, QChar(), QString()});
            i += 7;
        } else if (startsWithCi(s, i, QLatin1String("am/pm"))) {
            tokens.append({T::AmPm, 0, QChar(), QString()});
            i += 5;
        } else if (startsWithCi(s, i, QLatin1String("a/p"))) {
            tokens.append({T::AmPm, 1, QChar(), QString(c) + s.at(i + 2)});
            i += 3;
        } else if (s.midRef(i, 5) == QStringLiteral("上午/下午")) {
            tokens.append({T::AmPm, 2, QChar(), QString()});
            i += 5;
        } else {
            const QChar lower = c.toLower();
            T type = T::Literal;
            switch (lower.unicode()) {
            case 'y':
            case 'e':
                type = T::Year;
                break;
            case 'm':
                type = T::Month;
                break;
            case 'd':
                type = T::Day;
                break;
            case 'h':
                type = T::Hour;
                break;
            case 's':
                type = T::Second;
                break;
            default:
                break;
            }
            if (type == T::Literal) {
                addLiteral(tokens, QString(c));
                ++i;
            } else {
                const int run = runLength(s, i, lower);
                tokens.append({type, run, QChar(), QString()});
                i += run;
            }
        }
    }
    return section;
}

// A month ("m", "mm") right after an hour or right before a second is a minute.
void resolveMinutes(QVector<Token>& tokens)
{
    int previous = -1;
    for (int i = 0; i < tokens.size(); ++i) {
        if (!isDateToken(tokens[i].type))
            continue;
        Token& t = tokens[i];
        if (t.type == T::Month && t.count <= 2) {
            bool minute = previous >= 0 && (tokens[previous].type == T::Hour ||
                                            tokens[previous].type == T::ElapsedH);
            for (int j = i + 1; !minute && j < tokens.size(); ++j) {
                if (!isDateToken(tokens[j].type))
                    continue;
                minute = tokens[j].type == T::Second || tokens[j].type == T::ElapsedS;
                break;
            }
            if (minute)
                t.type = T::Minute;
        }
        previous = i;
    }
}

void analyseDate(Section& s)
{
    resolveMinutes(s.tokens);
    QVector<Token> out;
    out.reserve(s.tokens.size());
    for (int i = 0; i < s.tokens.size(); ++i) {
        const Token& t = s.tokens[i];
        if (t.type == T::Point) {
            int zeros = 0;
            while (i + 1 + zeros < s.tokens.size() && s.tokens[i + 1 + zeros].type == T::Digit &&
                   s.tokens[i + 1 + zeros].ch == QLatin1Char('0'))
                ++zeros;
            if (zeros > 0) {
                const int shown = qMin(zeros, 3);
                out.append({T::SubSecond, shown, QChar(), QString()});
                s.subSecond = qMax(s.subSecond, shown);
                i += zeros;
                continue;
            }
        }
        if (t.type == T::AmPm)
            s.twelveHour = true;
        if (t.type == T::AmPm || (t.type >= T::Hour && t.type <= T::ElapsedS))
            s.showsTime = true;
        if (isDateToken(t.type) || t.type == T::AmPm || t.type == T::Literal) {
            out.append(t);
            continue;
        }
        // Placeholders and signs mean nothing in a date: they show as written.
        QString text;
        switch (t.type) {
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

void analyseNumber(Section& s)
{
    QVector<Token>& tk = s.tokens;
    // Fractions: placeholders, "/", then placeholders or a fixed denominator.
    for (int i = 0; i < tk.size() && !s.fraction; ++i) {
        if (tk[i].type != T::Slash || i == 0 || tk[i - 1].type != T::Digit)
            continue;
        if (i + 1 >= tk.size() || (tk[i + 1].type != T::Digit && tk[i + 1].type != T::LitDigit))
            continue;
        bool pointOrExp = false;
        for (const Token& t : tk)
            pointOrExp |= t.type == T::Point || t.type == T::Exp;
        if (pointOrExp)
            break;
        s.fraction = true;
        s.slash = i;
        s.numEnd = i;
        s.numBegin = i;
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

    // Commas: between placeholders they group thousands, after the last one of the
    // integer (or of the whole number) they divide by a thousand each.
    int point = -1;
    for (int i = 0; i < tk.size(); ++i) {
        if (tk[i].type == T::Exp && s.exp < 0)
            s.exp = i;
        if (tk[i].type == T::Point && point < 0 && s.exp < 0)
            point = i;
    }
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
        const int partEnd = point >= 0 && i < point ? point : numberEnd;
        bool digitAfter = false;
        for (int k = i + 1; k < partEnd && !digitAfter; ++k)
            digitAfter = tk[k].type == T::Digit;
        if (next < tk.size() && tk[next].type == T::Digit && (point < 0 || i < point))
            s.group = true;
        else if (!digitAfter)
            ++s.scale;
        else
            addLiteral(out, QStringLiteral(","));
    }
    tk = out;
    // Indexes again, on the final tokens.
    s.exp = -1;
    point = -1;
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

Section finishSection(Section s)
{
    bool date = false, general = false, digits = false, at = false;
    for (const Token& t : qAsConst(s.tokens)) {
        date |= isDateToken(t.type) || t.type == T::AmPm;
        general |= t.type == T::General;
        digits |= t.type == T::Digit;
        at |= t.type == T::At;
    }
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
        s.kind = Kind::Number;
        analyseNumber(s);
    }
    return s;
}

Parsed parse(const QString& code)
{
    Parsed p;
    if (code.size() > kMaxCodeLength || code.trimmed().isEmpty()) {
        p.sections.append(finishSection(parseSection(QStringLiteral("General"))));
        return p;
    }
    // Sections end at ";" outside quotes, escapes and brackets.
    int start = 0;
    bool quoted = false;
    for (int i = 0; i <= code.size() && p.sections.size() < 4; ++i) {
        if (i < code.size()) {
            const ushort u = code.at(i).unicode();
            if (u == '"') {
                quoted = !quoted;
                continue;
            }
            if (quoted)
                continue;
            if (u == '\\' || u == '_' || u == '*') {
                ++i;
                continue;
            }
            if (u == '[') {
                const int end = code.indexOf(QLatin1Char(']'), i + 1);
                if (end > 0)
                    i = end;
                continue;
            }
            if (u != ';')
                continue;
        }
        p.sections.append(finishSection(parseSection(code.mid(start, i - start))));
        start = i + 1;
    }
    if (p.sections.isEmpty())
        p.sections.append(finishSection(parseSection(QStringLiteral("General"))));
    return p;
}

// Parsed codes, shared by every caller and thread. A workbook has a few dozen codes;
// a flood of distinct ones starts the table afresh rather than growing it.
QSharedPointer<const Parsed> lookup(const QString& code);

QSharedPointer<const Parsed> parsed(const QString& code)
{
    // A column of cells mostly repeats one code: the last one a thread used is at hand
    // without the lock.
    thread_local QString lastCode;
    thread_local QSharedPointer<const Parsed> last;
    if (last && code == lastCode)
        return last;
    last = lookup(code);
    lastCode = code;
    return last;
}

QSharedPointer<const Parsed> lookup(const QString& code)
{
    static QMutex mutex;
    static QHash<QString, QSharedPointer<const Parsed>> cache;
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(code);
        if (it != cache.constEnd())
            return it.value();
    }
    QSharedPointer<const Parsed> p(new Parsed(parse(code)));
    QMutexLocker lock(&mutex);
    if (cache.size() >= 512)
        cache.clear();
    cache.insert(code, p);
    return p;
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

Digits integerDigits(const Decimal& v)
{
    Digits out;
    const int count = v.integerDigits();
    out.resize(count);
    for (int i = 0; i < count; ++i)
        out[i] = v.digit(i - count);
    return out;
}

Digits digitsOf(qint64 value)
{
    Digits out;
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, int(end.ptr - buf));
    return out;
}

void appendDigits(QString& out, const Digits& digits)
{
    for (char c : digits)
        out += QLatin1Char(c);
}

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

void appendLiteralToken(QString& out, const Token& t)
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

struct Style {
    QChar point;
    QChar group;
};

void formatFraction(QString& out, const Section& s, double a, bool minus, const Style& st)
{
    const QVector<Token>& tk = s.tokens;
    Decimal scaled = Decimal::of(a);
    scaled.e += 2 * s.percent - 3 * s.scale;
    const double v = scaled.isZero() ? 0.0 : a * std::pow(10.0, 2 * s.percent - 3 * s.scale);
    double whole = 0, f = v;
    if (s.fracIntPart) {
        whole = std::floor(v);
        f = v - whole;
    }
    double num = 0;
    qint64 den = 1;
    if (v >= 1e15) {
        whole = s.fracIntPart ? v : 0;
        num = s.fracIntPart ? 0 : v;
    } else if (s.fixedDen > 0) {
        den = s.fixedDen;
        num = std::round(f * double(den));
        if (s.fracIntPart && num >= double(den)) {
            whole += std::floor(num / double(den));
            num = std::fmod(num, double(den));
        }
    } else {
        const int places = qBound(1, s.denDigits, 7);
        qint64 maxDen = 1;
        for (int i = 0; i < places; ++i)
            maxDen *= 10;
        approximate(f, maxDen - 1, &num, &den);
        if (s.fracIntPart && num >= double(den)) {
            whole += 1;
            num = 0;
            den = 1;
        }
    }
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
        // Scientific: the exponent a multiple of the integer placeholders, so "##0.0E+0"
        // shows engineering notation.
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
    const int intEnd = [&] {
        for (int i = 0; i < tk.size(); ++i)
            if (tk[i].type == T::Point || tk[i].type == T::Exp)
                return i;
        return int(tk.size());
    }();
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
                const char c = v.digit(fracSeen);
                bool restZero = true;
                for (int j = fracSeen; j < s.fracDigits && restZero; ++j)
                    restZero = v.digit(j) == '0';
                ++fracSeen;
                if (!restZero || t.ch == QLatin1Char('0'))
                    out += QLatin1Char(c);
                else if (t.ch == QLatin1Char('?'))
                    out += QLatin1Char(' ');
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

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(qint64 z, int* y, int* m, int* d)
{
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

void appendPadded(QString& out, qint64 value, int width)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value);
    for (int i = int(end.ptr - buf); i < width; ++i)
        out += QLatin1Char('0');
    out += QLatin1String(buf, int(end.ptr - buf));
}

void formatDate(QString& out, const Section& s, double value, const KNumberFormat::Options& opts,
                QChar point)
{
    // The last day a workbook can hold, 9999-12-31, in either system.
    const double maxSerial = opts.date1904 ? 2957004 : 2958466;
    if (value < 0 || value >= maxSerial) {
        out += kOverflow;
        return;
    }
    qint64 perSecond = 1;
    for (int i = 0; i < s.subSecond; ++i)
        perSecond *= 10;
    const qint64 perDay = 86400 * perSecond;
    // Rounded once, to the second (or the fraction shown): 0.9999999 is midnight of the
    // next day. A date alone is the day the value is in.
    const qint64 units = qint64(std::floor(value * double(perDay) + (s.showsTime ? 0.5 : 0)));
    const qint64 days = units / perDay;
    const qint64 inDay = units % perDay;
    const qint64 fraction = inDay % perSecond;
    const qint64 secondsOfDay = inDay / perSecond;
    const qint64 totalSeconds = units / perSecond;
    const int hour = int(secondsOfDay / 3600);
    const int minute = int(secondsOfDay / 60 % 60);
    const int second = int(secondsOfDay % 60);

    int y = 1900, m = 1, d = 0, weekday = 0; // weekday: 0 is Sunday
    if (opts.date1904) {
        civilFromDays(days - 24107, &y, &m, &d);
        weekday = int((days + 1462 + 6) % 7);
    } else {
        // The 1900 system counts 1900-02-29, a day that never was, as day 60.
        if (days == 60) {
            m = 2;
            d = 29;
        } else if (days > 0) {
            civilFromDays(days - (days < 60 ? 1 : 2) - 25567, &y, &m, &d);
        }
        weekday = int((days + 6) % 7);
    }
    const QLocale& loc = s.hasNames ? s.names : opts.locale;
    const int qtWeekday = weekday == 0 ? 7 : weekday;
    for (const Token& t : s.tokens) {
        switch (t.type) {
        case T::Year:
            if (t.count <= 2)
                appendPadded(out, y % 100, 2);
            else
                appendPadded(out, y, 4);
            break;
        case T::Month:
            if (t.count == 1)
                appendPadded(out, m, 1);
            else if (t.count == 2)
                appendPadded(out, m, 2);
            else if (t.count == 3)
                out += loc.monthName(m, QLocale::ShortFormat);
            else if (t.count == 5)
                out += loc.monthName(m, QLocale::LongFormat).left(1);
            else
                out += loc.monthName(m, QLocale::LongFormat);
            break;
        case T::Day:
            if (t.count <= 2)
                appendPadded(out, d, t.count);
            else if (t.count == 3)
                out += loc.dayName(qtWeekday, QLocale::ShortFormat);
            else
                out += loc.dayName(qtWeekday, QLocale::LongFormat);
            break;
        case T::Hour: {
            int h = hour;
            if (s.twelveHour)
                h = h % 12 == 0 ? 12 : h % 12;
            appendPadded(out, h, qMin(t.count, 2));
            break;
        }
        case T::Minute:
            appendPadded(out, minute, qMin(t.count, 2));
            break;
        case T::Second:
            appendPadded(out, second, qMin(t.count, 2));
            break;
        case T::SubSecond: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%0*lld", s.subSecond, static_cast<long long>(fraction));
            out += point;
            out += QLatin1String(buf, t.count);
            break;
        }
        case T::ElapsedH:
            appendPadded(out, totalSeconds / 3600, qMin(t.count, 16));
            break;
        case T::ElapsedM:
            appendPadded(out, totalSeconds / 60, qMin(t.count, 16));
            break;
        case T::ElapsedS:
            appendPadded(out, totalSeconds, qMin(t.count, 16));
            break;
        case T::AmPm: {
            const bool pm = hour >= 12;
            if (t.count == 1) {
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
}

// Qt's date and time patterns as format codes, for the built-in formats that follow the
// locale.
QString codeFromQtPattern(const QString& pattern, bool longYear)
{
    QString out;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        const int run = runLength(pattern, i, c.toLower());
        switch (c.unicode()) {
        case 'M':
            out += QString(qMin(run, 4), QLatin1Char('m'));
            i += run;
            continue;
        case 'd':
            out += QString(qMin(run, 4), QLatin1Char('d'));
            i += run;
            continue;
        case 'y':
            out += QString(longYear || run > 2 ? 4 : 2, QLatin1Char('y'));
            i += run;
            continue;
        case 'h':
        case 'H':
            out += QString(qMin(run, 2), QLatin1Char('h'));
            i += run;
            continue;
        case 'm':
            out += QString(qMin(run, 2), QLatin1Char('m'));
            i += run;
            continue;
        case 's':
            out += QString(qMin(run, 2), QLatin1Char('s'));
            i += run;
            continue;
        case 'A':
        case 'a':
            out += QStringLiteral("AM/PM");
            i +=
                pattern.midRef(i, 2).compare(QLatin1String("ap"), Qt::CaseInsensitive) == 0 ? 2 : 1;
            continue;
        case 't':
        case 'z':
            i += run;
            continue;
        case '\'': {
            const int end = pattern.indexOf(QLatin1Char('\''), i + 1);
            const QString text = pattern.mid(i + 1, end < 0 ? -1 : end - i - 1);
            if (!text.isEmpty())
                out += QLatin1Char('"') + text + QLatin1Char('"');
            i = end < 0 ? pattern.size() : end + 1;
            continue;
        }
        default:
            break;
        }
        if (c.isLetter() || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
        ++i;
    }
    return out.trimmed();
}

bool isCLocale(const QLocale& locale)
{
    return locale.language() == QLocale::C;
}

QString shortDateCode(const QLocale& locale)
{
    if (isCLocale(locale))
        return QStringLiteral("m/d/yyyy");
    // Four-digit years, as the systems' own short dates have them.
    return codeFromQtPattern(locale.dateFormat(QLocale::ShortFormat), true);
}

QString longDateCode(const QLocale& locale)
{
    if (isCLocale(locale))
        return QStringLiteral("dddd, mmmm d, yyyy");
    return codeFromQtPattern(locale.dateFormat(QLocale::LongFormat), false);
}

QString longTimeCode(const QLocale& locale)
{
    if (isCLocale(locale))
        return QStringLiteral("h:mm:ss AM/PM");
    return codeFromQtPattern(locale.timeFormat(QLocale::LongFormat), false);
}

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

QString currencyCode(const QLocale& locale, bool decimals, bool red)
{
    QString symbol = isCLocale(locale) ? QString() : locale.currencySymbol();
    if (symbol.isEmpty())
        symbol = QStringLiteral("$");
    const QString number = decimals ? QStringLiteral("#,##0.00") : QStringLiteral("#,##0");
    const QString quoted = QLatin1Char('"') + symbol + QLatin1Char('"');
    return quoted + number + QStringLiteral("_);") + (red ? QStringLiteral("[Red]") : QString()) +
           QLatin1Char('(') + quoted + number + QLatin1Char(')');
}

} // namespace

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

QString KNumberFormat::builtinCode(int id, const QLocale& locale)
{
    const bool chinese = locale.language() == QLocale::Chinese;
    switch (id) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 5:
        return currencyCode(locale, false, false);
    case 6:
        return currencyCode(locale, false, true);
    case 7:
        return currencyCode(locale, true, false);
    case 8:
        return currencyCode(locale, true, true);
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 12:
        return QStringLiteral("# ?/?");
    case 13:
        return QStringLiteral("# ?\?/?\?");
    case 14:
        return shortDateCode(locale);
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return shortDateCode(locale) + QStringLiteral(" h:mm");
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 41:
        return QStringLiteral("_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)");
    case 42:
        return QStringLiteral("_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)");
    case 43:
        return QStringLiteral("_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)");
    case 44:
        return QStringLiteral("_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mmss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        break;
    }
    // The East Asian dates and times: their own forms in Chinese, the short date or the
    // time elsewhere.
    switch (id) {
    case 27:
    case 36:
    case 50:
    case 57:
        return chinese ? QStringLiteral("yyyy\"年\"m\"月\"") : shortDateCode(locale);
    case 28:
    case 29:
    case 54:
        return chinese ? QStringLiteral("m\"月\"d\"日\"") : shortDateCode(locale);
    case 30:
        return QStringLiteral("m-d-yy");
    case 31:
    case 58:
        return chinese ? QStringLiteral("yyyy\"年\"m\"月\"d\"日\"") : shortDateCode(locale);
    case 32:
        return chinese ? QStringLiteral("h\"时\"mm\"分\"") : QStringLiteral("h:mm");
    case 33:
        return chinese ? QStringLiteral("h\"时\"mm\"分\"ss\"秒\"") : QStringLiteral("h:mm:ss");
    case 34:
    case 55:
        return chinese ? QStringLiteral("上午/下午h\"时\"mm\"分\"") : QStringLiteral("h:mm AM/PM");
    case 35:
    case 56:
        return chinese ? QStringLiteral("上午/下午h\"时\"mm\"分\"ss\"秒\"")
                       : QStringLiteral("h:mm:ss AM/PM");
    default:
        return QStringLiteral("General");
    }
}
