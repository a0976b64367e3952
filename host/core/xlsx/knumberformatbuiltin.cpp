/*
 * Supplies the format codes that are not written out in a workbook: the built-in ids, the long
 * date and time of the reader's locale, and the locales behind language tags. builtinCode answers
 * fixed ids with constant codes and builds the others from the locale, through shortDateCode and
 * currencyCode. Dates and times taken from Qt pass through codeFromQtPattern, which rewrites a Qt
 * pattern in the format code's own letters. Nothing is formatted here: the strings still have to
 * be parsed like any other code. The C locale gets fixed US forms throughout.
 */
#include "knumberformatparts.h"

namespace knumfmt
{

// The locales of the common Windows locale ids of tags ([$-407] is German, Germany).
bool localeOfId(uint id, QLocale* out)
{
    // One row of the lookup: a 16-bit locale id and the Qt language and country that stand for it.
    struct Entry {
        ushort id;
        QLocale::Language language;
        QLocale::Country country;
    };
    // Two ids may share a locale: 0x040a and 0x0c0a both give Spanish in Spain.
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
    // The whole id is compared with a 16-bit entry, so an id with higher bits set matches nothing.
    // On failure out is left as it was.
    for (const Entry& e : table) {
        if (e.id == id) {
            *out = QLocale(e.language, e.country);
            return true;
        }
    }
    return false;
}

namespace
{

// Qt's date and time patterns as format codes, for the built-in formats that follow the
// locale.
QString codeFromQtPattern(const QString& pattern, bool longYear)
{
    // Each letter case appends its part, steps over the input it used and continues the loop; the
    // default case breaks out of the switch to the literal handling below it. "dd.MM.yy" with
    // longYear set becomes "dd.mm.yyyy".
    QString out;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        const int run = runLength(pattern, i, c.toLower());
        switch (c.unicode()) {
        // Qt tells month (M) from minute (m) by case, a format code does not: both come out as m,
        // and resolveMinutes later separates them by their neighbours.
        case 'M':
            out += QString(qMin(run, 4), QLatin1Char('m'));
            i += run;
            continue;
        case 'd':
            out += QString(qMin(run, 4), QLatin1Char('d'));
            i += run;
            continue;
        case 'y':
            // Without longYear a two-digit year keeps its two digits; longer runs give four.
            out += QString(longYear || run > 2 ? 4 : 2, QLatin1Char('y'));
            i += run;
            continue;
        // The case of the hour letter carries no meaning in the result: the twelve-hour clock
        // follows from an AM/PM marker in the code.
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
            // Qt accepts "AP" as well as a single "A", so either two characters or one are used
            // up.
            i +=
                pattern.midRef(i, 2).compare(QLatin1String("ap"), Qt::CaseInsensitive) == 0 ? 2 : 1;
            continue;
        // The time zone and the milliseconds are left out. The blank before them may remain, which
        // is why the result is trimmed: "h:mm:ss AP t" ends as "h:mm:ss AM/PM".
        case 't':
        case 'z':
            i += run;
            continue;
        case '\'': {
            // Text in Qt's single quotes moves into double quotes. Without a closing quote the
            // rest of the pattern is text and the loop ends.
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
        // A bare letter could be read as a date part or keyword, and a quote or backslash as
        // syntax, so each gets a backslash. An unquoted 年 is a letter too and becomes \年.
        if (c.isLetter() || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
        ++i;
    }
    return out.trimmed();
}

// The C locale stands for no particular region; callers replace its patterns and symbol with US
// ones.
bool isCLocale(const QLocale& locale)
{
    return locale.language() == QLocale::C;
}

// Serves ids 14 and 22, and the East Asian date ids when the language is not Chinese.
QString shortDateCode(const QLocale& locale)
{
    if (isCLocale(locale))
        return QStringLiteral("m/d/yyyy");
    // Four-digit years, as the systems' own short dates have them.
    return codeFromQtPattern(locale.dateFormat(QLocale::ShortFormat), true);
}

// Two sections, positive and negative. With "$", no decimals and red the result is
// "$"#,##0_);[Red]("$"#,##0). The parentheses mark the negative, since pickSection adds no minus
// to a second section without conditions.
QString currencyCode(const QLocale& locale, bool decimals, bool red)
{
    QString symbol = isCLocale(locale) ? QString() : locale.currencySymbol();
    if (symbol.isEmpty())
        symbol = QStringLiteral("$");
    const QString number = decimals ? QStringLiteral("#,##0.00") : QStringLiteral("#,##0");
    // Quoting keeps letters in a symbol such as "kr" from being read as format characters.
    const QString quoted = QLatin1Char('"') + symbol + QLatin1Char('"');
    // "_)" leaves the width of a closing parenthesis, so positive amounts line up with negative
    // ones in parentheses.
    return quoted + number + QStringLiteral("_);") + (red ? QStringLiteral("[Red]") : QString()) +
           QLatin1Char('(') + quoted + number + QLatin1Char(')');
}

} // namespace

// Used by formatParsed for a section flagged longDate. The returned code must not ask for a long
// date again, or formatParsed shows its overflow text.
QString longDateCode(const QLocale& locale)
{
    if (isCLocale(locale))
        return QStringLiteral("dddd, mmmm d, yyyy");
    return codeFromQtPattern(locale.dateFormat(QLocale::LongFormat), false);
}

// The counterpart for sections flagged longTime, under the same condition.
QString longTimeCode(const QLocale& locale)
{
    if (isCLocale(locale))
        return QStringLiteral("h:mm:ss AM/PM");
    return codeFromQtPattern(locale.timeFormat(QLocale::LongFormat), false);
}

} // namespace knumfmt

using namespace knumfmt;

// Ids without a case in either switch, 23 for example, end as "General".
QString KNumberFormat::builtinCode(int id, const QLocale& locale)
{
    // The language alone decides, so Taiwan, Hong Kong and Singapore get the Chinese forms as
    // well.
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
        // Ids 41 to 44 have four sections: positive, negative, zero and text. Zero shows as a
        // dash, and formatText takes the fourth.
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
        // The brackets ask for elapsed hours, which run on past 24: 1.5 days is 36:00:00.
        return QStringLiteral("[h]:mm:ss");
    case 47:
        // The second after it makes mm a minute, and ".0" becomes tenths of a second.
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
        // The quoted 时 does not hide the hour from mm, which is still read as minutes.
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
