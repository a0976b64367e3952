/*
 * Turns a number-format code into sections of tokens and hands the result out as shared, read-only
 * objects. A call enters at parsed, which tries the thread's last code, then the locked table in
 * lookup, and parses on a miss. parse cuts the code at semicolons, parseSection turns each piece
 * into tokens while brackets set fields of the section, and finishSection then takes the section
 * as a whole. The cutting loop and parseSection each recognise quotes, escapes and brackets on
 * their own, so a change to one needs a matching change in the other.
 */
#include "knumberformatparts.h"

#include <QHash>
#include <QMutex>

namespace knumfmt
{

namespace
{

// Spreadsheets refuse codes longer than 255 characters; a longer one read from a file is
// shown as General rather than parsed at any length.
constexpr int kMaxCodeLength = 1024;

bool startsWithCi(const QString& s, int i, QLatin1String what)
{
    // Near the end of s, midRef yields fewer characters than what holds, so the comparison fails
    // instead of reading past the end.
    return s.midRef(i, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// [<100], [Red], [$€-407], [h]: what a bracket says about the section.
void parseBracket(const QString& body, Section* section)
{
    if (body.isEmpty())
        return;
    const QChar c = body.at(0);
    if (c == QLatin1Char('$')) {
        const int dash = body.indexOf(QLatin1Char('-'));
        // For "$€-407" dash is 2, so one character, "€", is taken; without a dash, -1 takes all
        // that follows the "$".
        const QString symbol = body.mid(1, dash < 0 ? -1 : dash - 1);
        addLiteral(section->tokens, symbol);
        if (dash >= 0) {
            bool ok = false;
            // The tag is hexadecimal and only its low 16 bits are compared, so 10409 selects the
            // same locale as 409. A tag that doesn't parse leaves the section's locale fields
            // alone, though the symbol has already been added.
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
        // Two-character operators are folded into one letter, and i moves past them to the
        // operand: "<=5" gives op 'l' and operand 5.
        QChar op = c;
        if (body.size() > 1 && c == QLatin1Char('<') && body.at(1) == QLatin1Char('='))
            op = QLatin1Char('l'), i = 2;
        else if (body.size() > 1 && c == QLatin1Char('>') && body.at(1) == QLatin1Char('='))
            op = QLatin1Char('g'), i = 2;
        else if (body.size() > 1 && c == QLatin1Char('<') && body.at(1) == QLatin1Char('>'))
            op = QLatin1Char('n'), i = 2;
        bool ok = false;
        const double operand = body.midRef(i).trimmed().toDouble(&ok);
        // An operand that isn't a number leaves the section without a condition.
        if (ok) {
            section->hasCondition = true;
            section->op = op;
            section->operand = operand;
        }
        return;
    }
    const QChar lower = c.toLower();
    // The run must fill the whole bracket: "[hh]" is elapsed hours of width 2, while "[Magenta]"
    // has a run of 1 in 7 characters and adds no token.
    if ((lower == QLatin1Char('h') || lower == QLatin1Char('m') || lower == QLatin1Char('s')) &&
        runLength(body, 0, lower) == body.size()) {
        const T type = lower == QLatin1Char('h')   ? T::ElapsedH
                       : lower == QLatin1Char('m') ? T::ElapsedM
                                                   : T::ElapsedS;
        section->tokens.append({type, int(body.size()), QChar(), QString()});
    }
    // Colours, [DBNum1] and the like change how a value looks, not its text.
}

// The one-character placeholders and signs; Literal for any other character.
T symbolToken(ushort u)
{
    switch (u) {
    case '0':
    case '#':
    case '?':
        return T::Digit;
    case '.':
        return T::Point;
    case ',':
        return T::Comma;
    case '%':
        return T::Percent;
    case '/':
        return T::Slash;
    case '@':
        return T::At;
    default:
        return u >= '1' && u <= '9' ? T::LitDigit : T::Literal;
    }
}

// The date part a letter starts (lower case); Literal for other letters.
T dateLetter(ushort lower)
{
    switch (lower) {
    case 'y':
    case 'e':
        return T::Year;
    case 'm':
        return T::Month;
    case 'd':
        return T::Day;
    case 'h':
        return T::Hour;
    case 's':
        return T::Second;
    default:
        return T::Literal;
    }
}

// Tokenizes one section. The order of the tests matters, since several multi-character words
// contain letters that would otherwise be taken as date parts. An 'm' run becomes Month here even
// in "h:mm"; this function never emits Minute.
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
            // An unclosed quote takes the rest of the section as literal text.
            addLiteral(tokens, s.mid(i + 1, end < 0 ? -1 : end - i - 1));
            i = end < 0 ? n : end + 1;
        } else if (u == '\\') {
            // A backslash at the very end adds nothing; i then passes n and the loop ends.
            if (i + 1 < n)
                addLiteral(tokens, s.mid(i + 1, 1));
            i += 2;
        } else if (u == '_') {
            // The character after "_" is skipped and a single space stands for its width.
            addLiteral(tokens, QStringLiteral(" "));
            i += 2;
        } else if (u == '*') {
            // A fill repeats its character across the cell: no width here, so nothing.
            i += 2;
        } else if (u == '[') {
            const int end = s.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0) {
                // With no closing bracket, the "[" and all after it are shown as text.
                addLiteral(tokens, s.mid(i));
                break;
            }
            parseBracket(s.mid(i + 1, end - i - 1), &section);
            i = end + 1;
        } else if (symbolToken(u) != T::Literal) {
            tokens.append({symbolToken(u), 0, c, QString()});
            ++i;
        } else if ((u == 'E' || u == 'e') && i + 1 < n &&
                   (s.at(i + 1) == QLatin1Char('+') || s.at(i + 1) == QLatin1Char('-'))) {
            // Tested before the date letters, because a bare 'e' there means Year. The sign is
            // consumed with the letter, so in "0.00E+00" the next token is the first exponent
            // placeholder.
            tokens.append({T::Exp, s.at(i + 1) == QLatin1Char('+') ? 1 : 0, c, QString()});
            i += 2;
        } else if (startsWithCi(s, i, QLatin1String("general"))) {
            // Taken as a whole word; letter by letter its 'e' would become a Year token.
            tokens.append({T::General, 0, QChar(), QString()});
            i += 7;
        } else if (startsWithCi(s, i, QLatin1String("am/pm"))) {
            tokens.append({T::AmPm, 0, QChar(), QString()});
            i += 5;
        } else if (startsWithCi(s, i, QLatin1String("a/p"))) {
            // Both letters keep the case they were typed in, so "a/P" stores "aP".
            tokens.append({T::AmPm, 1, QChar(), QString(c) + s.at(i + 2)});
            i += 3;
        } else if (s.midRef(i, 5) == QStringLiteral("上午/下午")) {
            tokens.append({T::AmPm, 2, QChar(), QString()});
            i += 5;
        } else {
            const QChar lower = c.toLower();
            const T type = dateLetter(lower.unicode());
            if (type == T::Literal) {
                addLiteral(tokens, QString(c));
                ++i;
            } else {
                // The run is at least 1 because the character at i matches itself, so the loop
                // always advances. "yyyy" becomes one Year token with count 4.
                const int run = runLength(s, i, lower);
                tokens.append({type, run, QChar(), QString()});
                i += run;
            }
        }
    }
    return section;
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
    // The bound includes code.size(): that extra pass acts as a closing ";" and cuts the last
    // section, so "0;" yields two sections, the second empty. Anything after the fourth section is
    // ignored.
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
                // Steps over the character the sign applies to, so "\;" doesn't end a section.
                ++i;
                continue;
            }
            if (u == '[') {
                const int end = code.indexOf(QLatin1Char(']'), i + 1);
                // Jumps to the closing bracket, hiding any ";" or quote inside. Without one,
                // scanning goes on and a later ";" still cuts.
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
    // Keeps the result from ever being without a section: in a lone "0\" the escape moves i past
    // code.size(), and the loop ends before any cut.
    if (p.sections.isEmpty())
        p.sections.append(finishSection(parseSection(QStringLiteral("General"))));
    return p;
}

// Parsed codes, shared by every caller and thread. A workbook has a few dozen codes;
// a flood of distinct ones starts the table afresh rather than growing it.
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
    // Parsing runs outside the lock so that other threads aren't held up. Two threads may parse
    // the same code at once; the later insert replaces the earlier entry, and both pointers stay
    // valid.
    QSharedPointer<const Parsed> p(new Parsed(parse(code)));
    QMutexLocker lock(&mutex);
    // Clearing drops only the table's references; a Parsed still held by a caller or a thread's
    // last lives on.
    if (cache.size() >= 512)
        cache.clear();
    cache.insert(code, p);
    return p;
}

} // namespace

void addLiteral(QVector<Token>& tokens, const QString& text)
{
    if (text.isEmpty())
        return;
    // Neighbouring literals are merged, so a word added one character at a time ends up as a
    // single token.
    if (!tokens.isEmpty() && tokens.last().type == T::Literal)
        tokens.last().text += text;
    else
        tokens.append({T::Literal, 0, QChar(), text});
}

// Counts the characters from i that match in either case; lower must already be lower case, or
// nothing matches. Returns 0 at the end of the string.
int runLength(const QString& s, int i, QChar lower)
{
    int n = 0;
    while (i + n < s.size() && s.at(i + n).toLower() == lower)
        ++n;
    return n;
}

QSharedPointer<const Parsed> parsed(const QString& code)
{
    // A column of cells mostly repeats one code: the last one a thread used is at hand
    // without the lock.
    thread_local QString lastCode;
    thread_local QSharedPointer<const Parsed> last;
    // The null check matters on a thread's first call: lastCode is still empty then and would
    // match an empty code, returning a null pointer.
    if (last && code == lastCode)
        return last;
    last = lookup(code);
    lastCode = code;
    return last;
}

} // namespace knumfmt
