/*
 * Turns the command line into the fields of KSheetOptions, and finds the plug-in and translation
 * folders from the program's own folder. parse takes the port off --devtools, lets
 * QCommandLineParser read the rest, answers help or version, and only then fills the fields
 * through readValues and checks the port. Option names stand both in the table that feeds the
 * parser and in readValues, so the two must change together.
 */
#include "ksheetoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <QVector>

#include <climits>
#include <cstdio>

namespace
{

const QString kDevtools = QStringLiteral("devtools");

// --devtools takes an optional value, which QCommandLineParser cannot express: the
// "=PORT" form is taken off here, and the parser sees a plain flag. A separate word
// after --devtools is never its port (it may be a workbook).
QStringList takeDevtoolsPort(const QStringList& arguments, QString* port, bool* given)
{
    // "--devtools=9222" becomes the flag "--devtools" with "9222" in *port; given twice, the last
    // port counts. The program name at index 0 passes unchanged, and so do the words after "--",
    // which are file names whatever they look like. *given is separate because "--devtools="
    // leaves an empty port, which parse must refuse and not take as absent.
    QStringList out;
    out.reserve(arguments.size());
    bool optionsEnd = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        optionsEnd = optionsEnd || (i > 0 && a == QLatin1String("--"));
        const int eq = a.indexOf(u'=');
        const QStringRef name = a.leftRef(eq);
        if (i > 0 && !optionsEnd && eq > 0 &&
            (name == QLatin1String("--devtools") || name == QLatin1String("-devtools"))) {
            *port = a.mid(eq + 1);
            *given = true;
            // Written with two dashes for the one-dash form too: by default the parser reads one
            // dash as a run of one-letter options.
            out << QStringLiteral("--devtools");
        } else {
            out << a;
        }
    }
    return out;
}

// The help shows the optional value the way it is written.
QString helpText(const QCommandLineParser& p)
{
    // "[=PORT]" has seven characters and replaces seven padding spaces, so the help column stays
    // aligned.
    QString text = p.helpText();
    text.replace(QRegularExpression(QStringLiteral("--devtools {7}")),
                 QStringLiteral("--devtools[=PORT]"));
    return text;
}

} // namespace

// Runs the parse on a throwaway object with printing off. A wrong command line gives false, and
// its error text is dropped.
bool KSheetOptions::asksForInfo(const QStringList& arguments)
{
    KSheetOptions probe;
    QString error;
    bool exitNow = false;
    probe.parse(arguments, &error, &exitNow, false);
    return exitNow;
}

namespace
{

// Every option but --help and --version: names, help text, value name (empty for a flag).
struct OptionRow {
    QStringList names;
    const char* help;
    const char* valueName;
};

const QVector<OptionRow>& optionRows()
{
    static const QVector<OptionRow> rows{
        {{QStringLiteral("plugins")}, "Load plug-ins from DIR (DIR/<name>/<name>.so).", "DIR"},
        {{QStringLiteral("no-plugins")}, "Load no plug-ins.", ""},
        {{QStringLiteral("skin")}, "Start with skin NAME.", "NAME"},
        {{QStringLiteral("screenshot")}, "Save a PNG of the main window once it is ready.", "FILE"},
        {{QStringLiteral("quit-after")}, "Quit after MS milliseconds.", "MS"},
        {{QStringLiteral("script")}, "Run the steps of FILE once ready.", "FILE"},
        {{QStringLiteral("lang")}, "Use the translations of LANG (e.g. zh_CN).", "LANG"},
        {{QStringLiteral("load-js")},
         "Ask the plug-in to open the script page URL (an address or a path).",
         "URL"},
        {{kDevtools},
         "Give every script page an \"Inspect\" entry in its context menu, which opens DevTools "
         "for it. With =PORT, also serve the DevTools protocol on 127.0.0.1:PORT. Like "
         "Chromium's remote debugging, that port is open to every user of this machine, "
         "without a password: whoever connects runs script in every page, and so calls "
         "\"OpenPlatform\" as the page does (the signed-in user's information, login codes, "
         "grants) and reads what the pages show and keep.",
         ""},
        {{QStringLiteral("console")},
         "Print script pages' console messages and uncaught errors on stderr, one line each: "
         "\"sheetapp: page URL:LINE: LEVEL: MESSAGE\".",
         ""},
        {{QStringLiteral("watch")},
         "Reload a script page shown from a local file when a file of its folder changes.",
         ""},
    };
    return rows;
}

void addOptions(QCommandLineParser& p)
{
    p.setApplicationDescription(QStringLiteral("The spreadsheet host."));
    // Our own help and version options: Qt's also bring --help-all, whose Qt options
    // this host does not document.
    p.addOption({{QStringLiteral("h"), QStringLiteral("help")},
                 QStringLiteral("Show this help and exit.")});
    p.addOption({{QStringLiteral("v"), QStringLiteral("version")},
                 QStringLiteral("Show the version and exit.")});
    for (const OptionRow& row : optionRows())
        p.addOption(QCommandLineOption(row.names, QString::fromUtf8(row.help),
                                       QString::fromUtf8(row.valueName)));
    p.addPositionalArgument(QStringLiteral("workbooks"), QStringLiteral("Workbooks to open."),
                            QStringLiteral("[WORKBOOK.xlsx ...]"));
}

// A whole number from low to high given to an option, or false with *error.
bool readNumber(const QString& text, int low, int high, const QString& what, int* out,
                QString* error)
{
    // toInt fails on text that is no number or does not fit an int, and the range check catches
    // the rest: for a port, "abc" and "99999999999" fail the first test, "70000" the second. *out
    // is written even then, so it has meaning only after true.
    bool ok = false;
    *out = text.toInt(&ok);
    if (ok && *out >= low && *out <= high)
        return true;
    *error = QStringLiteral("%1, not \"%2\"").arg(what, text);
    return false;
}

} // namespace

// Returns true with *exitNow set when help or version was asked for; the fields then keep their
// earlier values. False comes with *error, and by then some fields may already be filled.
bool KSheetOptions::parse(const QStringList& rawArguments, QString* error, bool* exitNow,
                          bool printInfo)
{
    *exitNow = false;
    QString portText;
    bool portGiven = false;
    const QStringList arguments = takeDevtoolsPort(rawArguments, &portText, &portGiven);
    QCommandLineParser p;
    addOptions(p);
    const bool parsed = p.parse(arguments);
    // Help and version win over any other argument, so that they answer even beside
    // options only the GUI knows (-platform NAME).
    const bool help = p.isSet(QStringLiteral("help"));
    if (help || p.isSet(QStringLiteral("version"))) {
        *exitNow = true;
        if (printInfo) {
            const QString text =
                help ? helpText(p)
                     : QStringLiteral("sheetapp %1\n").arg(QCoreApplication::applicationVersion());
            std::fputs(qPrintable(text), stdout);
        }
        return true;
    }
    if (!parsed) {
        *error = p.errorText();
        return false;
    }
    // The fields are read first, so a bad --quit-after is reported before a bad port. A plain
    // --devtools skips the port check and leaves devtoolsPort as it was.
    return readValues(p, error) &&
           (!portGiven || readNumber(portText, 1, 65535,
                                     QStringLiteral("--devtools=PORT needs a port from 1 to 65535"),
                                     &devtoolsPort, error));
}

bool KSheetOptions::readValues(const QCommandLineParser& p, QString* error)
{
    // An option not given yields an empty string; for the skin and the language KSheetApp then
    // looks in sheetapp.ini.
    pluginsDir = p.value(QStringLiteral("plugins"));
    noPlugins = p.isSet(QStringLiteral("no-plugins"));
    skin = p.value(QStringLiteral("skin"));
    screenshot = p.value(QStringLiteral("screenshot"));
    script = p.value(QStringLiteral("script"));
    language = p.value(QStringLiteral("lang"));
    loadJs = p.value(QStringLiteral("load-js"));
    devtools = p.isSet(kDevtools);
    console = p.isSet(QStringLiteral("console"));
    watch = p.isSet(QStringLiteral("watch"));
    workbooks = p.positionalArguments();
    const QString quit = QStringLiteral("quit-after");
    // Without the option quitAfterMs keeps its initial value. Zero is allowed: KSheetApp starts
    // its timer for 0 and above, so the program then quits as soon as the event loop handles it.
    return !p.isSet(quit) ||
           readNumber(p.value(quit), 0, INT_MAX,
                      QStringLiteral("--quit-after needs a number of milliseconds"), &quitAfterMs,
                      error);
}

QString defaultPluginsDir(const QString& binDir)
{
    // Build tree: bin/../plugins; installed: bin/../lib*/sheetapp/plugins.
    const QDir bin(binDir);
    const QString build = bin.absoluteFilePath(QStringLiteral("../plugins"));
    // The build tree wins over an installed copy. From /opt/app/bin the first try is
    // /opt/app/bin/../plugins, cleaned to /opt/app/plugins.
    if (QFileInfo(build).isDir())
        return QDir::cleanPath(build);
    for (const char* lib : {"../lib/sheetapp/plugins", "../lib64/sheetapp/plugins",
                            "../lib/x86_64-linux-gnu/sheetapp/plugins"}) {
        const QString path = bin.absoluteFilePath(QLatin1String(lib));
        if (QFileInfo(path).isDir())
            return QDir::cleanPath(path);
    }
    // With no folder found the build path is returned all the same, so the caller must expect a
    // path that does not exist.
    return QDir::cleanPath(build);
}

QString hostTranslationsDir(const QString& binDir)
{
    // Build tree: bin/mui beside the program; installed: lib*/sheetapp/mui beside the
    // host libraries.
    const QDir bin(binDir);
    const QString build = bin.absoluteFilePath(QStringLiteral("mui"));
    // From /usr/bin this tries /usr/bin/mui and then /usr/lib/sheetapp/mui; the ../ in the list
    // starts at binDir, not at the working folder.
    if (QFileInfo(build).isDir())
        return QDir::cleanPath(build);
    for (const char* lib :
         {"../lib/sheetapp/mui", "../lib64/sheetapp/mui", "../lib/x86_64-linux-gnu/sheetapp/mui"}) {
        const QString path = bin.absoluteFilePath(QLatin1String(lib));
        if (QFileInfo(path).isDir())
            return QDir::cleanPath(path);
    }
    return QDir::cleanPath(build);
}
