// Number formats: hand-checked cases of what a spreadsheet shows, and a differential run
// against the reference formatters over many generated value x code pairs.

#include "xlsx/knumberformat.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdio>

namespace
{

// Fixed, so that the expected texts do not depend on the locale of the machine that runs the
// tests.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

KNumberFormat::Options usOptions(bool date1904 = false)
{
    KNumberFormat::Options o;
    o.locale = kUs;
    o.date1904 = date1904;
    return o;
}

// One input for both formatters and for the reference. The first three fields are enough for a
// number; a text cell fills all five, with a value of 0 that is not sent to the reference.
struct Case {
    double value;
    QString code;
    bool date1904;
    QString text = QString(); // a text cell's instead of the value, when isText
    bool isText = false;
};

// Where we show what a spreadsheet shows and the reference does not. Each difference of
// the run must be one of these.
struct KnownDifference {
    const char* what;
    const char* reason;
    // A plain function pointer, so the lambdas in the table can't capture anything and must decide
    // from these four arguments. It is asked only about cases where our text and numfmt's differ.
    bool (*applies)(const Case& c, const QString& ours, const QString& numfmt, const QString& ssf);
};

// A slash also stands in dates such as "m/d/yyyy", so a date code is ruled out before the slash
// counts as a fraction.
bool isFraction(const Case& c)
{
    return c.code.contains(QLatin1Char('/')) && !KNumberFormat::isDateFormat(c.code);
}

// "7 4/4": a fraction as large as its denominator.
bool fullFraction(const QString& text)
{
    // The back reference wants the same digits on both sides, and the word boundaries want them
    // whole: "4/4" matches, while "14/4" and "4/44" do not.
    static const QRegularExpression re(QStringLiteral("\\b(\\d+)/\\1\\b"));
    return re.match(text).hasMatch();
}

// "333 81/83" beside "332 81/83": the same but for a whole part one apart.
bool wholeOffByOne(const QString& a, const QString& b)
{
    // Splits a text into sign, leading digits and the rest. "333 81/83" gives "", "333" and "
    // 81/83"; sign and rest must be equal, so only the whole parts may differ, and by exactly one.
    // A text that starts with a blank does not match.
    static const QRegularExpression re(QStringLiteral("^(-?)(\\d+)(.*)$"));
    const QRegularExpressionMatch x = re.match(a), y = re.match(b);
    return x.hasMatch() && y.hasMatch() && x.captured(1) == y.captured(1) &&
           x.captured(3) == y.captured(3) &&
           qAbs(x.captured(2).toLongLong() - y.captured(2).toLongLong()) == 1;
}

// Searched from the top, and the first entry that applies ends the search. Where two entries could
// claim a case, their order decides under which name it is counted, not whether it is accepted.
const KnownDifference kKnownDifferences[] = {
    {"fraction beside a rounded whole",
     "numfmt rounds the whole part on its own and keeps a full fraction beside it (-12.9359 "
     "under \"# ?/2\" shows \"-12 2/2\", 1.96 under \"# ?/?\" shows \"2 1/1\"), or takes the whole "
     "part one too high (332.976 under \"# ?\?/?\?\" shows \"333 81/83\"), or drops it (89.0154 "
     "under \"?/?\" shows \"0/1\"); a spreadsheet carries the fraction into the whole, as ssf does",
     [](const Case& c, const QString& ours, const QString& numfmt, const QString& ssf) {
         // Three ways to be accepted: ssf agrees with us, numfmt shows a full fraction after a
         // whole part, or ssf gave an error and numfmt's whole part is one off. The last can't
         // lean on ssf, so it compares the two texts closely.
         if (!isFraction(c))
             return false;
         // ssf refuses some fixed denominators ("0 ?/16") and misplaces digits under "0 0/0".
         return ours == ssf || (fullFraction(numfmt) && numfmt.contains(QLatin1Char(' '))) ||
                (ssf == QLatin1String("<error>") && wholeOffByOne(ours, numfmt));
     }},
    {"fixed denominator of zero",
     "numfmt shows 0 under \"?/8\" as \"0/1\" and 0.001 as blanks; the denominator is fixed, so a "
     "spreadsheet shows \"0/8\"",
     [](const Case& c, const QString& ours, const QString&, const QString&) {
         return c.code == QLatin1String("?/8") && ours.endsWith(QLatin1String("0/8"));
     }},
    {"fraction past 15 digits",
     "numfmt shows every digit of a double in a fraction's whole part (3444183182789183 1/2); a "
     "spreadsheet keeps 15 significant digits, as numfmt itself does under \"0\"",
     [](const Case& c, const QString& ours, const QString& numfmt, const QString&) {
         // Either text may hold the long run: ours keeps its length when digits past the fifteenth
         // become zeros.
         static const QRegularExpression longRun(QStringLiteral("\\d{15}"));
         return isFraction(c) &&
                (longRun.match(numfmt).hasMatch() || longRun.match(ours).hasMatch());
     }},
    {"currency tag's locale",
     "numfmt takes decimal and group separators from the locale of a currency tag ([$€-407]: "
     "German); a spreadsheet keeps the reader's separators and uses the tag for the symbol",
     [](const Case& c, const QString& ours, const QString& ref, const QString&) {
         // Swaps points and commas in one pass over the characters, so "1.234,50" becomes
         // "1,234.50". Two replacements one after the other would turn both marks into the same
         // one. Only a text that then equals ours is explained by the tag.
         QString swapped = ref;
         for (QChar& ch : swapped)
             ch = ch == QLatin1Char('.')   ? QLatin1Char(',')
                  : ch == QLatin1Char(',') ? QLatin1Char('.')
                                           : ch;
         return c.code.contains(QStringLiteral("[$€-407]")) && swapped == ours;
     }},
    {"comma before the point",
     "numfmt ignores a comma right before the decimal point (\"0,.00\"); a comma after the last "
     "integer placeholder divides by a thousand, as ssf has it",
     [](const Case& c, const QString&, const QString&, const QString&) {
         // Such codes come from numberCodes(), where the integer part "0," is joined to a fraction
         // part such as ".00" and gives "0,.00".
         return c.code.contains(QLatin1String(",."));
     }},
    {"engineering zero",
     "numfmt pads zero's mantissa with the optional placeholders (\"000.0E+0\" under "
     "\"##0.0E+0\"); \"#\" shows nothing for a zero digit, so \"0.0E+0\", as ssf has it",
     [](const Case& c, const QString&, const QString&, const QString&) {
         // Limited to codes that begin with "#", since only there can an optional placeholder
         // before the mantissa show or hide a digit of zero.
         return c.value == 0 && c.code.contains(QLatin1Char('E')) && c.code.startsWith('#');
     }},
};

QString jsonString(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + QString(c);
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// Seventeen significant digits bring the same double back on the other side. With fifteen, 0.1 +
// 0.2 would arrive as 0.3 and the two sides would format different numbers. The value must be
// finite, as JSON has no infinity or NaN.
QString jsonNumber(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return QString::fromLatin1(buf);
}

// Values of every kind: whole, with decimals, negative, large and small.
QVector<double> numberValues(QRandomGenerator& r, int count)
{
    // The fixed values come first, so that zero, signs, rounding edges and extreme sizes are in
    // every run. Random ones only fill the list up to count.
    QVector<double> v = {0,        1,      -1,        0.5,       -0.5, 0.001,
                         -0.001,   1e-10,  123456789, 1e15,      1e20, -1234.5678,
                         999.9995, 0.9999, 12345.678, 0.1 + 0.2, 100,  1000000};
    while (v.size() < count) {
        const double sign = r.bounded(4) == 0 ? -1 : 1;
        switch (r.bounded(4)) {
        case 0: // whole
            // The modulus runs from 2 to 2^40, so small and large whole numbers are about equally
            // common. A single fixed bound would give mostly numbers near its top.
            v.append(sign * double(r.generate64() % (quint64(1) << (1 + r.bounded(40)))));
            break;
        case 1: // a few decimals
            // An integer below a million divided by 10 to 100000: 123456 with a divisor of 1000
            // gives 123.456.
            v.append(sign * double(r.bounded(1000000)) / std::pow(10.0, 1 + r.bounded(5)));
            break;
        case 2: // large or small
            // A leading part from 1 to 10 with an exponent from -12 to 16, as the upper bound of
            // bounded() is left out.
            v.append(sign * (1 + r.generateDouble() * 9) * std::pow(10.0, r.bounded(-12, 17)));
            break;
        default: // near the usual ranges of money and ratios
            v.append(sign * r.generateDouble() * std::pow(10.0, r.bounded(-1, 7)));
            break;
        }
    }
    return v;
}

// Serials of dates between 1900 and 9999, with and without a time of day.
QVector<double> dateValues(QRandomGenerator& r, int count)
{
    // The edges of the calendar: day zero, the days around 29 February 1900 (59, 60, 61), the last
    // day of 9999, and times so close to midnight that rounding the seconds may carry.
    QVector<double> v = {0,
                         1,
                         59,
                         60,
                         61,
                         366,
                         0.5,
                         0.75,
                         0.999999,
                         45000.75,
                         2958465,
                         2958465.99999,
                         44561.99999999,
                         1.5,
                         10.25};
    while (v.size() < count) {
        // The upper bound is left out, so the last day, 2958465, comes only from the fixed values
        // above.
        const double day = double(r.bounded(1, 2958465));
        switch (r.bounded(3)) {
        case 0:
            v.append(day);
            break;
        case 1:
            // A whole number of seconds after midnight. The default branch below gives times
            // between seconds, or short spans under 100 days that suit elapsed-time codes.
            v.append(day + double(r.bounded(86400)) / 86400);
            break;
        default:
            v.append(r.bounded(2) ? day + r.generateDouble() : r.generateDouble() * 100);
            break;
        }
    }
    return v;
}

// The list must not be empty, and the reference returned is good only as long as the list lives.
template <typename T> const T& pick(QRandomGenerator& r, const QVector<T>& from)
{
    return from.at(int(r.bounded(from.size())));
}

QStringList numberCodes(QRandomGenerator& r, int count)
{
    // An entry that is repeated is drawn more often: "#,##0" stands here three times among
    // thirteen, "0" twice. The empty entries in the lists below leave a part out.
    const QVector<QString> ints = {"0",    "#",     "#,##0", "0,000", "#,###", "?", "00",
                                   "###0", "#,##0", "0",     "#,##0", "#,#",   "0,"};
    const QVector<QString> fracs = {"", ".0", ".00", ".##", ".0#", ".???", ".000", "", ".00"};
    const QVector<QString> after = {"", "", "%", " \"units\"", "_)", "\\x", ",", ",,\"M\"", "%"};
    const QVector<QString> before = {"", "", "$", "\"USD \"", "[Red]", "[$€-407] ", "(", "#"};
    // Shapes that the random assembly below does not build: exponents, conditions, digits split by
    // literals, empty sections. They are always tested, whatever the generator draws.
    QStringList codes = {"0.00E+00",
                         "##0.0E+0",
                         "0.0E-0",
                         "0E+0",
                         "#0.###E+00",
                         "0.000E+000",
                         "[<100]0.0;[>=1000]#,##0;0",
                         "[>=0.5]0%;0.00%",
                         "0;-0;\"zero\"",
                         "#,##0.00;(#,##0.00);\"-\"",
                         "\"x\"0\\y",
                         "0000-000",
                         "00-00-000",
                         "[<0]\"neg \"0;0",
                         "\"abc\"",
                         "0;;0",
                         "#.",
                         "#.##"};
    const QVector<QString> ops = {"<", ">", "=", "<=", ">=", "<>"};
    for (int i = 0; i < 12; ++i) {
        // Conditions with their bounds drawn among the values' magnitudes.
        const QString a = QString::number(double(r.bounded(-1000, 1000)) / 10);
        // QString::number() keeps six significant digits, and the bounds stay within that. A bound
        // of 1000000 would be written "1e+06", which is no longer a plain number in the condition.
        const QString b = QString::number(double(r.bounded(-100000, 100000)));
        QString code = QLatin1Char('[') + pick(r, ops) + a + QStringLiteral("]0.0;");
        // About half of the codes get a second condition. The last section has none, so it takes
        // the values that the conditions leave.
        if (r.bounded(2))
            code += QLatin1Char('[') + pick(r, ops) + b + QStringLiteral("]#,##0;");
        code += QStringLiteral("\"else \"0");
        codes.append(code);
    }
    // The count includes the fixed and conditional codes above: of 90 codes, 18 are fixed, 12
    // conditional and 60 assembled here.
    while (codes.size() < count) {
        QString code = pick(r, before) + pick(r, ints) + pick(r, fracs) + pick(r, after);
        switch (r.bounded(4)) {
        case 0:
            // The right side is built before it is appended, so it holds the code as it was:
            // "$0.0" becomes "$0.0;($0.0)". The next case adds a zero section too, and the other
            // half of the draws stay with one section.
            code += QStringLiteral(";(") + code + QLatin1Char(')');
            break;
        case 1:
            code += QStringLiteral(";-") + code + QStringLiteral(";\"zero\"");
            break;
        default:
            break;
        }
        codes.append(code);
    }
    return codes;
}

QStringList fractionCodes()
{
    return {"# ?/?", "# ?\?/?\?", "?/?",         "# ?\?\?/?\?\?", "?/8",
            "# ?/4", "0 ?/16",    "# ?\?/100",   "?\?/?\?",       "0 0/0",
            "# ?/2", "?/?;(?/?)", "# ?/?\" in\""};
}

QStringList dateCodes(QRandomGenerator& r, int count)
{
    const QVector<QString> years = {"yy", "yyyy"};
    const QVector<QString> months = {"m", "mm", "mmm", "mmmm", "mmmmm"};
    const QVector<QString> days = {"d", "dd"};
    const QVector<QString> weekdays = {"ddd", "dddd"};
    const QVector<QString> times = {"h:mm",        "hh:mm:ss",    "h:mm AM/PM", "h:mm:ss A/P",
                                    "mm:ss.0",     "[h]:mm:ss",   "[mm]:ss",    "[s]",
                                    "h:mm:ss.000", "hh:mm:ss.00", "h AM/PM",    "[h]:mm"};
    // Codes with locale tags and quoted literals are only here; the loop below combines plain
    // parts.
    QStringList codes = {"yyyy-mm-dd",
                         "d-mmm-yy",
                         "mmm-yy",
                         "dddd, mmmm d, yyyy",
                         "m/d/yyyy h:mm",
                         "[$-804]yyyy\"年\"m\"月\"d\"日\" dddd",
                         "[$-804]mmmm d, yyyy h:mm AM/PM",
                         "[$-804]mmm-yy ddd",
                         "[$-409]mmmm d, yyyy h:mm AM/PM"};
    while (codes.size() < count) {
        const QString y = pick(r, years), m = pick(r, months), d = pick(r, days);
        QString code;
        switch (r.bounded(6)) {
        case 0:
            code = d + QLatin1Char('/') + m + QLatin1Char('/') + y;
            break;
        case 1:
            code = y + QLatin1Char('-') + m + QLatin1Char('-') + d;
            break;
        case 2:
            code = pick(r, weekdays) + QStringLiteral(", ") + m + QLatin1Char(' ') + d +
                   QStringLiteral(", ") + y;
            break;
        case 3:
            code = m + QLatin1Char('-') + y;
            break;
        case 4:
            // A time on its own, while the default branch puts one after a date, where "m" has to
            // be told apart as month or minute within one code.
            code = pick(r, times);
            break;
        default:
            code =
                d + QLatin1Char('-') + m + QLatin1Char('-') + y + QLatin1Char(' ') + pick(r, times);
            break;
        }
        codes.append(code);
    }
    return codes;
}

QVector<Case> generatedCases()
{
    // The fixed seed gives the same cases on each run of one build, so a difference can be looked
    // at again. The order of the draws matters: one more draw anywhere changes all that follow.
    QRandomGenerator r(20270102);
    QVector<Case> cases;
    const QVector<double> numbers = numberValues(r, 120);
    QStringList codes = numberCodes(r, 90);
    // The same test splits the built-in codes here and in the later loop, so each id from 0 to 49
    // is used once, with numbers or with dates.
    for (int id = 0; id <= 49; ++id) {
        const QString code = KNumberFormat::builtinCode(id, kUs);
        if (!KNumberFormat::isDateFormat(code))
            codes.append(code);
    }
    // Every code meets every value. qAsConst keeps the loop from detaching the list, which would
    // copy it.
    for (const QString& code : qAsConst(codes))
        for (double v : numbers)
            cases.append({v, code, false});
    const QVector<double> fractions = numberValues(r, 150);
    for (const QString& code : fractionCodes())
        for (double v : fractions)
            cases.append({v, code, false});
    const QVector<double> dates = dateValues(r, 120);
    QStringList dcodes = dateCodes(r, 70);
    for (int id = 0; id <= 49; ++id) {
        const QString code = KNumberFormat::builtinCode(id, kUs);
        if (KNumberFormat::isDateFormat(code))
            dcodes.append(code);
    }
    // Every fifth value is tried in the 1904 system, if the code shows a year or day and has no
    // bracket, as elapsed times and tags have. The bound follows from the 1462 days between the
    // systems: 2958465 - 1462 = 2957003, the serial of the last day of 9999 there.
    for (const QString& code : qAsConst(dcodes))
        for (int i = 0; i < dates.size(); ++i)
            // The 1904 system moves dates, not durations.
            cases.append(
                {dates[i], code,
                 i % 5 == 4 && dates[i] < 2957003 &&
                     (code.contains(QLatin1Char('y')) || code.contains(QLatin1Char('d'))) &&
                     !code.contains(QLatin1Char('['))});
    // Text cells: text sections, and codes without one.
    const QStringList textCodes = {
        "@",          "@\" x\"",   "\"<\"@\">\"", "0;-0;0;@\"!\"",
        "0.00",       "General",   "0;-0;0;",     "#,##0;(#,##0);\"-\";[Red]@",
        "yyyy-mm-dd", "[Blue]@_)", "\\x@*-",      "@@"};
    QStringList allTextCodes = textCodes;
    for (int id : {41, 42, 43, 44, 49})
        allTextCodes << KNumberFormat::builtinCode(id, kUs);
    // "12" and "TRUE" look like other kinds of cell but must stay text; the quote and the letters
    // outside ASCII also try the way through JSON.
    const QStringList texts = {"abc", "", "12", " spaced ", "ünï", "a\"b", "TRUE"};
    for (const QString& code : qAsConst(allTextCodes))
        for (const QString& text : texts)
            cases.append({0, code, false, text, true});
    return cases;
}

// Writes the cases as one JSON array of [value or text, code, date1904], lets node turn that file
// into a second one, and reads it back. Results are matched to cases by position alone, so the
// order must hold throughout.
bool runReference(const QVector<Case>& cases, QJsonArray* results, QString* error)
{
    // Removed with both files on return, so the results have to be parsed before that.
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("cases.json"));
    const QString out = dir.filePath(QStringLiteral("results.json"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = f.errorString();
        return false;
    }
    QString json = QStringLiteral("[");
    for (const Case& c : cases) {
        // The string starts as "[", so a length above one means an element is already there and
        // needs a comma after it.
        if (json.size() > 1)
            json += QLatin1Char(',');
        json += QLatin1Char('[') + (c.isText ? jsonString(c.text) : jsonNumber(c.value)) +
                QLatin1Char(',') + jsonString(c.code) + QLatin1Char(',') +
                (c.date1904 ? QLatin1String("true") : QLatin1String("false")) + QLatin1Char(']');
    }
    json += QLatin1Char(']');
    f.write(json.toUtf8());
    // Closed before node starts, as buffered text would otherwise be missing from the file it
    // reads.
    f.close();
    QProcess node;
    // What the script writes to stderr goes straight to the test's own output, so its messages are
    // seen when it fails.
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(QStringLiteral(TMPLHOST_NODE),
               {QStringLiteral(NUMBERFORMAT_REFERENCE "/format.js"), in, out});
    // Fails when node did not start or took more than two minutes, when it crashed, and when it
    // returned an error code. After a timeout the QProcess destructor kills it.
    if (!node.waitForFinished(120000) || node.exitStatus() != QProcess::NormalExit ||
        node.exitCode() != 0) {
        *error = QStringLiteral("node did not run the reference: ") + node.errorString();
        return false;
    }
    QFile r(out);
    if (!r.open(QIODevice::ReadOnly)) {
        *error = r.errorString();
        return false;
    }
    *results = QJsonDocument::fromJson(r.readAll()).array();
    // Output that is not a JSON array parses to an empty one and fails here, as does a list cut
    // short. The caller relies on one result for each case.
    return results->size() == cases.size();
}

} // namespace

// Each "_data" slot fills the table for the slot of the same name, which then runs once a row with
// nothing kept between rows. differential() has no table: it is one run that goes through all the
// generated cases itself.
class NumberFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void format_data();
    void format();
    void locales_data();
    void locales();
    void text_data();
    void text();
    void builtins_data();
    void builtins();
    void dateFormats_data();
    void dateFormats();
    void hostileCodes_data();
    void hostileCodes();
    void differential();
};

void NumberFormatTest::format_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("expected");
    // Puts the arguments into the order of the columns above. The two must be changed together, as
    // a value streamed out of order no longer fits its column.
    const auto row = [](const char* name, const QString& code, double value,
                        const QString& expected, bool date1904 = false) {
        QTest::newRow(name) << code << value << date1904 << expected;
    };
    // General: eleven characters at most, scientific beyond.
    row("general decimals", "General", 1234.567, "1234.567");
    row("general binary noise", "General", 0.1 + 0.2, "0.3");
    row("general large", "General", 123456789012.0, "1.23457E+11");
    row("general eleven digits", "General", 12345678901.0, "12345678901");
    // Rounded to whole digits this is 100000000000, twelve characters and one too many, so the
    // choice of scientific notation has to come after the rounding.
    row("general rounds to twelve", "General", 99999999999.5, "1E+11");
    row("general small", "General", 1.23456789e-7, "1.23457E-07");
    row("general small kept", "General", -0.00012345678, "-0.000123457");
    // Exactly eleven characters with its leading "0.", so it stays decimal, though it is smaller
    // than the value that turns scientific two rows above.
    row("general tiny exact", "General", 1e-9, "0.000000001");
    row("general empty code", "", -42.0, "-42");
    // Digits, rounding, grouping and scaling.
    row("rounds half up on 15 digits", "0.00", 1.005, "1.01");
    // The nearest double lies just under 2.675 and would round to 2.67. Rounding to 15 significant
    // digits first gives 2.675 again, and then 2.68.
    row("rounds 2.675", "0.00", 2.675, "2.68");
    row("thousands", "#,##0", 1234567.0, "1,234,567");
    row("thousands padded", "0,000", 5.0, "0,005");
    row("negative in brackets", "#,##0.00;[Red](#,##0.00)", -1234.5, "(1,234.50)");
    row("percent", "0%", 0.5, "50%");
    row("currency", "$ #,##0", 2000.0, "$ 2,000");
    row("millions", "#,##0,,\"M\"", 1234567.0, "1M");
    // The comma at the end divides by a thousand before rounding: 1234567.5 becomes 1234.5675,
    // shown as 1234.6.
    row("thousands scaled", "0.0,", 1234567.5, "1234.6");
    row("optional decimals", "#.##", 0.5, ".5");
    row("point kept", "#.", 5.0, "5.");
    row("hash of zero", "#", 0.0, "");
    row("question marks", "?\?.?\?", 1.5, " 1.5 ");
    // The placeholders on both sides of the literal form one number of seven digits, filled from
    // the right.
    row("placeholders around literals", "0000-000", 5.0, "0000-005");
    row("digits through literals", "00-00-000", 1234567.0, "12-34-567");
    // The fifteenth digit is rounded, from 5 to 6 here, and the five after it become zeros.
    row("15 significant digits", "0", 12345678901234567890.0, "12345678901234600000");
    row("negative rounds to zero", "0", -0.4, "0");
    // The minus here is a literal of the negative section, so it stays though the number rounds to
    // zero. In the row above the sign is the number's own and goes with it.
    row("negative zero section", "0.0;-0.0;\"z\"", -0.04, "-0.0");
    // Scientific.
    row("scientific", "0.00E+00", 12345.678, "1.23E+04");
    // Three integer placeholders make the exponent a multiple of three: 0.00012345 is 123.45E-6,
    // and one decimal leaves 123.5.
    row("engineering", "##0.0E+0", 0.00012345, "123.5E-6");
    row("exponent sign only negative", "0.0E-00", 12345.0, "1.2E04");
    row("scientific zero", "0.0E+0", 0.0, "0.0E+0");
    // Fractions.
    row("fraction", "# ?/?", 0.3333, " 1/3");
    // 14/99 is nearer to 0.14159, yet 1/7 is expected. It is the last step of the continued
    // fraction with a denominator of two digits; the next is 15/106.
    row("fraction two digits", "# ?\?/?\?", 3.14159, "3  1/7 ");
    row("fixed denominator", "?/8", 0.4, "3/8");
    row("fixed denominator not reduced", "0 ?/10", 3.5, "3 5/10");
    // The fraction's place is filled with blanks, one for the space and three for "?/?", so that
    // whole numbers line up with the others.
    row("fraction whole", "# ?/?", 3.0, "3    ");
    row("fraction zero", "# ?/?", 0.0, "0    ");
    // Within one digit the nearest fraction to 0.96 is 1/1, which is carried into the whole part
    // and leaves the fraction blank.
    row("fraction rounds to whole", "# ?/?", 1.96, "2    ");
    row("fraction improper", "?/?", 1.25, "5/4");
    row("fraction negative", "# ?/?", -1.25, "-1 1/4");
    row("fraction zero numerator", "0 0/0", 3.0, "3 0/1");
    // Sections and conditions.
    row("zero section", "0;-0;\"zero\"", 0.0, "zero");
    // A section of its own for negative values is taken to show the sign itself, so the number is
    // formatted without one.
    row("negative section has no minus", "0;0", -5.0, "5");
    row("empty negative section", "0;;0", -5.0, "");
    row("literal only keeps the minus", "\"abc\"", -5.0, "-abc");
    row("condition", "[<100]\"small\";\"big\"", 5.0, "small");
    row("condition else", "[<100]\"small\";\"big\"", 500.0, "big");
    row("condition keeps minus", "[<100]0;0", -5.0, "-5");
    row("negative condition drops minus", "[<0]0;0", -5.0, "5");
    row("no condition matches", "[>100]0;[<-100]0", -5.0, "######");
    // What fails ">=-10" is always negative, so the second section drops the minus. In the next
    // row the rest after ">100" may be positive too, and the minus has to stay.
    row("opposite of a condition drops minus", "[>=-10]0;0", -50.0, "50");
    row("opposite of a condition keeps minus", "[>100]0;0", -5.0, "-5");
    // Only values from -7540 to -27 get here, all negative, and still the minus stays: dropping it
    // is a matter for the second section, not the third.
    row("third section keeps minus", "[>-27]0;[<-7540]0;\"else \"0", -1234.0, "-else 1234");
    row("within two conditions keeps minus", "[<=-3]0;[>0]0;0", -1.0, "-1");
    row("second section of general", "General;General", -5.0, "5");
    // Literals, escapes, padding, colours and locale tags.
    row("quoted and escaped", "\"x\"0\\y", 1.0, "x1y");
    row("padding", "0_)", 5.0, "5 ");
    row("fill is dropped", "*-0", 3.0, "3");
    row("colour ignored", "[Blue]0", 5.0, "5");
    row("currency tag", "[$€-407] #,##0.00", 1.5, "€ 1.50");
    row("locale tag", "[$-409]mmmm d, yyyy", 44000.0, "June 18, 2020");
    row("text section for numbers", "@", -5.0, "-5");
    // Dates and times.
    row("1900 leap day", "yyyy-mm-dd", 60.0, "1900-02-29");
    // The serial before this one shows as 29 February 1900, a day that never was but that
    // spreadsheets count. All later serials depend on it.
    row("after the leap day", "yyyy-mm-dd", 61.0, "1900-03-01");
    row("day zero", "yyyy-mm-dd hh:mm:ss", 0.0, "1900-01-00 00:00:00");
    row("1904 day zero", "yyyy-mm-dd", 0.0, "1904-01-01", true);
    // The 1904 system starts 1462 days later, so 43000 there is 44462 in the 1900 system, 23
    // September 2021.
    row("1904 date", "d-mmm-yy", 43000.0, "23-Sep-21", true);
    row("weekday of day one", "dddd", 1.0, "Sunday");
    row("long date and time", "dddd, mmmm d, yyyy h:mm AM/PM", 45000.75,
        "Wednesday, March 15, 2023 6:00 PM");
    row("month letter", "mmmmm", 1.0, "J");
    row("month after hour is minute", "h:m", 43000.0 + 1.0 / 24 + 5.0 / 1440, "1:5");
    // 0.51 of a day is 44064 seconds, or 12:14:24. The "m" is read as minutes because seconds
    // follow it; in the next row the last "m" comes after the seconds and is the month.
    row("month before seconds is minute", "m:ss", 0.51, "14:24");
    row("month stays month", "h:mm:ss m", 0.51, "12:14:24 1");
    row("elapsed hours", "[h]:mm:ss", 1.5, "36:00:00");
    row("elapsed minutes", "[mm]:ss", 0.1, "144:00");
    // 86399.999 seconds round to a full day and wrap to midnight. The next row has no seconds to
    // show, and there the minutes are cut off, not rounded up.
    row("seconds round over midnight", "hh:mm:ss", 0.99999999, "00:00:00");
    row("minutes not rounded", "h:mm", 86399.0 / 86400, "23:59");
    row("hundredths", "hh:mm:ss.00", 0.999999, "23:59:59.91");
    row("pm", "h AM/PM", 0.75, "6 PM");
    row("noon", "AM/PM h", 0.5, "PM 12");
    row("a/p keeps its case", "h:mm a/p", 0.75, "6:00 p");
    row("A/P", "h:mm A/P", 0.25, "6:00 A");
    row("chinese am/pm", "上午/下午h\"时\"mm\"分\"", 0.5, "下午12时00分");
    row("negative date", "yyyy", -1.0, "######");
    row("last day", "yyyy-mm-dd", 2958465.0, "9999-12-31");
    row("past the last day", "yyyy-mm-dd", 2958466.0, "######");
    // The tag stands for the system's long date and overrides the code after it: "dd" would show
    // 01, but 1 is expected.
    row("system long date", "[$-F800]dddd, mmmm dd, yyyy", 1.0, "Sunday, January 1, 1900");
    row("system long time", "[$-F400]h:mm:ss AM/PM", 44000.5, "12:00:00 PM");
}

void NumberFormatTest::format()
{
    QFETCH(QString, code);
    QFETCH(double, value);
    QFETCH(bool, date1904);
    QFETCH(QString, expected);
    QCOMPARE(KNumberFormat::format(value, code, usOptions(date1904)), expected);
    // The cached parse gives the same the second time.
    QCOMPARE(KNumberFormat::format(value, code, usOptions(date1904)), expected);
}

void NumberFormatTest::locales_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("german separators") << de << "#,##0.00" << 1234.5 << "1.234,50";
    QTest::newRow("german general") << de << "General" << 0.25 << "0,25";
    QTest::newRow("german month") << de << "d. mmmm yyyy" << 45000.0 << "15. März 2023";
    // The code comes from builtinCode() with the same locale, so this row checks the lookup and
    // the formatting together.
    QTest::newRow("german short date")
        << de << KNumberFormat::builtinCode(14, de) << 45000.0 << "15.03.2023";
    QTest::newRow("us short date")
        << kUs << KNumberFormat::builtinCode(14, kUs) << 45000.0 << "3/15/2023";
    const QLocale zh(QLocale::Chinese, QLocale::China);
    QTest::newRow("chinese short date")
        << zh << KNumberFormat::builtinCode(14, zh) << 45000.0 << "2023/3/15";
    QTest::newRow("chinese month day")
        << zh << KNumberFormat::builtinCode(28, zh) << 45000.0 << "3月15日";
    QTest::newRow("chinese month") << zh << "mmmm" << 45000.0 << "三月";
    QTest::newRow("english tag in chinese")
        << zh << "[$-409]mmm d, ddd" << 45000.0 << "Mar 15, Wed";
    QTest::newRow("chinese tag in english")
        << kUs << "[$-804]mmmm dddd AM/PM" << 45000.75 << "三月 星期三 下午";
    // A tag that is not known leaves the month names to the locale in the options.
    QTest::newRow("unknown tag") << kUs << "[$-1234]mmmm" << 45000.0 << "March";
}

void NumberFormatTest::locales()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, code);
    QFETCH(double, value);
    QFETCH(QString, expected);
    KNumberFormat::Options o;
    o.locale = locale;
    QCOMPARE(KNumberFormat::format(value, code, o), expected);
}

void NumberFormatTest::text_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text section") << "@\" x\""
                                  << "abc"
                                  << "abc x";
    QTest::newRow("fourth section") << "0;-0;0;\"<\"@\">\""
                                    << "abc"
                                    << "<abc>";
    // An empty fourth section hides the text, whereas a code with no text section, as in the next
    // row, shows it unchanged.
    QTest::newRow("empty fourth section") << "0;-0;0;"
                                          << "abc"
                                          << "";
    QTest::newRow("number code shows text") << "0.00"
                                            << "abc"
                                            << "abc";
    QTest::newRow("general") << "General"
                             << "abc"
                             << "abc";
    QTest::newRow("accounting") << KNumberFormat::builtinCode(44, kUs) << "n/a"
                                << " n/a ";
}

void NumberFormatTest::text()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(KNumberFormat::formatText(text, code), expected);
}

void NumberFormatTest::builtins_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("general") << 0 << kUs << "General";
    QTest::newRow("percent") << 9 << kUs << "0%";
    QTest::newRow("us currency") << 5 << kUs << "\"$\"#,##0_);(\"$\"#,##0)";
    QTest::newRow("us short date") << 14 << kUs << "m/d/yyyy";
    QTest::newRow("german short date") << 14 << de << "dd.mm.yyyy";
    QTest::newRow("us date and time") << 22 << kUs << "m/d/yyyy h:mm";
    QTest::newRow("elapsed") << 46 << kUs << "[h]:mm:ss";
    QTest::newRow("text") << 49 << kUs << "@";
    // An id outside the known ones, and a negative one below, gives "General" and not an empty
    // code.
    QTest::newRow("undefined id") << 100 << kUs << "General";
    QTest::newRow("negative id") << -1 << kUs << "General";
}

void NumberFormatTest::builtins()
{
    QFETCH(int, id);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(KNumberFormat::builtinCode(id, locale), expected);
}

void NumberFormatTest::dateFormats_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date");
    QTest::newRow("general") << "General" << false;
    QTest::newRow("number") << "#,##0.00" << false;
    // Date letters count only where they are placeholders. Here they are quoted, in the next rows
    // escaped or part of a colour name.
    QTest::newRow("quoted letters") << "0\" days\"" << false;
    QTest::newRow("escaped d") << "0 \\d" << false;
    QTest::newRow("colour") << "[Red]0" << false;
    QTest::newRow("text") << "@" << false;
    QTest::newRow("date") << "yyyy-mm-dd" << true;
    QTest::newRow("time") << "h:mm" << true;
    QTest::newRow("elapsed") << "[h]:mm" << true;
    // A date letter in any section is enough, even if the value at hand would use another one.
    QTest::newRow("negative section date") << "0;yyyy" << true;
    QTest::newRow("long date tag") << "[$-F800]" << true;
}

void NumberFormatTest::dateFormats()
{
    QFETCH(QString, code);
    QFETCH(bool, date);
    QCOMPARE(KNumberFormat::isDateFormat(code), date);
}

void NumberFormatTest::hostileCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("value");
    QTest::newRow("open quote") << "0\"abc" << 5.0;
    QTest::newRow("open bracket") << "[Red" << 5.0;
    QTest::newRow("trailing escape") << "0\\" << 5.0;
    QTest::newRow("many sections") << "0;0;0;@;0;0" << -5.0;
    // Each percent sign multiplies by a hundred, so 200 of them add 400 to an exponent of 300, far
    // above the range of a double. The commas in the next row go below it in the same way.
    QTest::newRow("many percents") << QString(200, QLatin1Char('%')) + "0" << 1e300;
    QTest::newRow("many scaling commas") << "0" + QString(300, QLatin1Char(',')) << 1e-300;
    QTest::newRow("many decimals") << "0." + QString(500, QLatin1Char('0')) << 1.0 / 3;
    QTest::newRow("huge fraction") << "# ?\?\?\?\?\?\?\?\?\?/?\?\?\?\?\?\?\?\?\?" << 1e300;
    QTest::newRow("long code") << QString(5000, QLatin1Char('0')) << 5.0;
    QTest::newRow("infinite") << "0.00" << double(INFINITY);
    QTest::newRow("not a number") << "0.00" << double(NAN);
    // About 2.6E+11 seconds, more than a 32-bit integer holds.
    QTest::newRow("elapsed huge") << "[s]" << 2958465.9;
}

void NumberFormatTest::hostileCodes()
{
    // Whatever a file holds, the formatter ends with some text, quickly.
    QFETCH(QString, code);
    QFETCH(double, value);
    const QString text = KNumberFormat::format(value, code, usOptions());
    // No exact text is expected, only an end and a bounded length; the longest code here has 5000
    // characters. The two calls after it are made only to see that they return.
    QVERIFY(text.size() < 20000);
    KNumberFormat::formatText(QStringLiteral("x"), code);
    KNumberFormat::isDateFormat(code);
}

void NumberFormatTest::differential()
{
    // CMake leaves a name ending in NOTFOUND for a program it did not find. The test fails then
    // and does not skip, so a run without the reference can't pass for a comparison.
    if (QStringLiteral(TMPLHOST_NODE).isEmpty() ||
        QStringLiteral(TMPLHOST_NODE).endsWith("NOTFOUND"))
        QFAIL("node is not installed (scripts/install-deps installs it)");
    if (!QDir(QStringLiteral(NUMBERFORMAT_REFERENCE "/node_modules/numfmt")).exists())
        QFAIL("the reference formatters are not installed: scripts/install-deps runs npm ci in "
              "tests/numberformat/reference");
    const QVector<Case> cases = generatedCases();
    QJsonArray results;
    QString error;
    QVERIFY2(runReference(cases, &results, &error), qPrintable(error));

    // The two reference formatters are counted apart: ssfIdentical does not depend on whether
    // numfmt agrees, so the counts need not add up to the number of cases.
    int identical = 0, ssfIdentical = 0, unexplainedCount = 0;
    QMap<QString, int> known;
    QStringList unexplained;
    // NUMBERFORMAT_DIFFERENCES=FILE lists every difference there, for a look at them all.
    QFile all(qEnvironmentVariable("NUMBERFORMAT_DIFFERENCES"));
    // Without the variable the name is empty and the file stays closed, which the isOpen() test in
    // the loop relies on.
    if (!all.fileName().isEmpty())
        QVERIFY(all.open(QIODevice::WriteOnly | QIODevice::Text));
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString ours = c.isText
                                 ? KNumberFormat::formatText(c.text, c.code)
                                 : KNumberFormat::format(c.value, c.code, usOptions(c.date1904));
        // Holds numfmt's text first and ssf's second. Only a difference from numfmt has to be
        // explained; ssf's text serves as evidence in the table.
        const QJsonArray r = results.at(i).toArray();
        const QString reference = r.at(0).toString();
        if (r.at(1).toString() == ours)
            ++ssfIdentical;
        if (reference == ours) {
            ++identical;
            continue;
        }
        const KnownDifference* why = nullptr;
        for (const KnownDifference& d : kKnownDifferences) {
            if (d.applies(c, ours, reference, r.at(1).toString())) {
                why = &d;
                break;
            }
        }
        // The texts are passed to one arg() call, which fills all places at once. In a chain of
        // calls a "%" and digit within a format code could be taken for a place of its own.
        const QString line =
            QStringLiteral("%1 under %2%3: ours \"%4\", numfmt \"%5\", ssf \"%6\"")
                .arg(c.isText ? jsonString(c.text) : jsonNumber(c.value), jsonString(c.code),
                     c.date1904 ? QStringLiteral(" (1904)") : QString(), ours, reference,
                     r.at(1).toString());
        if (all.isOpen())
            all.write((QLatin1String(why ? why->what : "UNEXPLAINED") + QStringLiteral(": ") +
                       line + QLatin1Char('\n'))
                          .toUtf8());
        if (why) {
            ++known[QLatin1String(why->what)];
            continue;
        }
        // Every unexplained difference is counted but only the first 40 are kept, so that a broken
        // formatter does not flood the log. The rest appear as one line: 45 would add "... 5
        // more".
        if (++unexplainedCount <= 40)
            unexplained << line;
    }
    if (unexplainedCount > 40)
        unexplained << QStringLiteral("... %1 more").arg(unexplainedCount - 40);
    QString summary = QStringLiteral("%1 cases; numfmt agrees on %2 (%3%), ssf on %4 (%5%)")
                          .arg(cases.size())
                          .arg(identical)
                          .arg(100.0 * identical / cases.size(), 0, 'f', 2)
                          .arg(ssfIdentical)
                          .arg(100.0 * ssfIdentical / cases.size(), 0, 'f', 2);
    // A QMap goes through its keys in order, so summaries of two runs can be compared line by
    // line.
    for (auto it = known.constBegin(); it != known.constEnd(); ++it)
        summary += QStringLiteral("; %1: %2").arg(it.key()).arg(it.value());
    // Printed before the check below, so the numbers are in the log when the test fails too.
    qInfo().noquote() << summary;
    // Known differences never fail the test, however many there are; one unexplained difference
    // does.
    QVERIFY2(unexplained.isEmpty(), qPrintable(unexplained.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(NumberFormatTest)
#include "tst_numberformat.moc"
