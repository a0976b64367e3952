/*
 * Turns the command line into a KSheetOptions and finds the folders that belong to the program.
 * parse() first takes the port off --devtools=PORT, lets QCommandLineParser read the rest, answers
 * help or version, and only then reports errors and copies values into the fields. asksForInfo()
 * is a silent trial run of the same parse(), so both agree on what counts as a request for help.
 * The two folder functions are independent of the options and try a build-tree layout before the
 * installed ones.
 */
#include "ksheetoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace
{

const QString kDevtools = QStringLiteral("devtools");

// --devtools takes an optional value, which QCommandLineParser cannot express: the
// "=PORT" form is taken off here, and the parser sees a plain flag. A separate word
// after --devtools is never its port (it may be a workbook).
QStringList takeDevtoolsPort(const QStringList& arguments, QString* port, bool* given)
{
    // Example: "sheetapp --devtools=9222 a.xlsx" becomes "sheetapp --devtools a.xlsx" with *port
    // "9222". If the form is repeated, the last port wins.
    QStringList out;
    out.reserve(arguments.size());
    bool optionsEnd = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // After a bare "--" everything is positional, so a workbook may even be named
        // "--devtools=1". Index 0 is the program name and is never examined.
        optionsEnd = optionsEnd || (i > 0 && a == QLatin1String("--"));
        const int eq = a.indexOf(u'=');
        // Without "=" eq is -1 and leftRef() returns the whole word; the eq > 0 test below then
        // sends a plain --devtools through unchanged.
        const QStringRef name = a.leftRef(eq);
        if (i > 0 && !optionsEnd && eq > 0 &&
            (name == QLatin1String("--devtools") || name == QLatin1String("-devtools"))) {
            *port = a.mid(eq + 1);
            *given = true;
            // The double-dash spelling goes on in both cases, because the parser's default mode
            // reads "-devtools" as a bundle of one-letter options.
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
    // The pattern takes seven spaces of padding, exactly the length of "[=PORT]", so the
    // description column stays aligned.
    QString text = p.helpText();
    text.replace(QRegularExpression(QStringLiteral("--devtools {7}")),
                 QStringLiteral("--devtools[=PORT]"));
    return text;
}

} // namespace

bool KSheetOptions::asksForInfo(const QStringList& arguments)
{
    // The values and any error are thrown away: a bad argument leaves exitNow false and is
    // reported by the later, real parse(). Passing false for printInfo also avoids building the
    // help text, as main() calls this before an application object exists.
    KSheetOptions probe;
    QString error;
    bool exitNow = false;
    probe.parse(arguments, &error, &exitNow, false);
    return exitNow;
}

// *error is set only when the result is false. After a false result some fields may already hold
// new values, so the object should not be used.
bool KSheetOptions::parse(const QStringList& rawArguments, QString* error, bool* exitNow,
                          bool printInfo)
{
    *exitNow = false;
    QString portText;
    bool portGiven = false;
    const QStringList arguments = takeDevtoolsPort(rawArguments, &portText, &portGiven);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The spreadsheet host."));
    // Our own help and version options: Qt's also bring --help-all, whose Qt options
    // this host does not document.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    p.addOption(help);
    p.addOption(version);
    const QCommandLineOption plugins(
        QStringLiteral("plugins"), QStringLiteral("Load plug-ins from DIR (DIR/<name>/<name>.so)."),
        QStringLiteral("DIR"));
    const QCommandLineOption noPluginsOpt(QStringLiteral("no-plugins"),
                                          QStringLiteral("Load no plug-ins."));
    const QCommandLineOption skinOpt(
        QStringLiteral("skin"), QStringLiteral("Start with skin NAME."), QStringLiteral("NAME"));
    const QCommandLineOption shot(QStringLiteral("screenshot"),
                                  QStringLiteral("Save a PNG of the main window once it is ready."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption quit(QStringLiteral("quit-after"),
                                  QStringLiteral("Quit after MS milliseconds."),
                                  QStringLiteral("MS"));
    const QCommandLineOption scriptOpt(QStringLiteral("script"),
                                       QStringLiteral("Run the steps of FILE once ready."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption lang(QStringLiteral("lang"),
                                  QStringLiteral("Use the translations of LANG (e.g. zh_CN)."),
                                  QStringLiteral("LANG"));
    const QCommandLineOption loadJsOpt(
        QStringLiteral("load-js"),
        QStringLiteral("Ask the plug-in to open the script page URL (an address or a path)."),
        QStringLiteral("URL"));
    const QCommandLineOption devtoolsOpt(
        kDevtools,
        QStringLiteral("Give every script page an \"Inspect\" entry in its context menu, which "
                       "opens DevTools for it. With =PORT, also serve the DevTools protocol on "
                       "127.0.0.1:PORT: whoever can reach that port can run script in the "
                       "pages."));
    const QCommandLineOption consoleOpt(
        QStringLiteral("console"),
        QStringLiteral("Print script pages' console messages and uncaught errors on stderr, "
                       "one line each: \"sheetapp: page URL:LINE: LEVEL: MESSAGE\"."));
    const QCommandLineOption watchOpt(
        QStringLiteral("watch"),
        QStringLiteral("Reload a script page shown from a local file when a file of its "
                       "folder changes."));
    // The help lists options in the order they are added, so a new option's place here is its
    // place in the text.
    for (const auto& o : {plugins, noPluginsOpt, skinOpt, shot, quit, scriptOpt, lang, loadJsOpt,
                          devtoolsOpt, consoleOpt, watchOpt})
        p.addOption(o);
    p.addPositionalArgument(QStringLiteral("workbooks"), QStringLiteral("Workbooks to open."),
                            QStringLiteral("[WORKBOOK.xlsx ...]"));
    // parse() only reports failure, whereas process() would print a message and end the program
    // itself; the caller keeps control of the exit code.
    const bool parsed = p.parse(arguments);
    // Help and version win over any other argument, so that they answer even beside
    // options only the GUI knows (-platform NAME).
    if (p.isSet(help) || p.isSet(version)) {
        *exitNow = true;
        if (printInfo) {
            const QString text =
                p.isSet(help)
                    ? helpText(p)
                    : QStringLiteral("sheetapp %1\n").arg(QCoreApplication::applicationVersion());
            std::fputs(qPrintable(text), stdout);
        }
        // Help and version count as success, with the option fields still at their defaults;
        // callers must check *exitNow before using them.
        return true;
    }
    if (!parsed) {
        *error = p.errorText();
        return false;
    }
    // An option that was not given yields an empty string, which KSheetApp::start() takes as "use
    // the setting or the default". For a repeated option the last value counts.
    pluginsDir = p.value(plugins);
    noPlugins = p.isSet(noPluginsOpt);
    skin = p.value(skinOpt);
    screenshot = p.value(shot);
    script = p.value(scriptOpt);
    language = p.value(lang);
    loadJs = p.value(loadJsOpt);
    // Without the option quitAfterMs stays -1, meaning no timer. 0 is valid and quits once the
    // event loop runs; "2s" is refused because toInt() needs the whole text to be a number.
    if (p.isSet(quit)) {
        bool ok = false;
        quitAfterMs = p.value(quit).toInt(&ok);
        if (!ok || quitAfterMs < 0) {
            *error = QStringLiteral("--quit-after needs a number of milliseconds, not \"%1\"")
                         .arg(p.value(quit));
            return false;
        }
    }
    // Also true for --devtools=PORT, since the plain flag was left in the arguments.
    devtools = p.isSet(devtoolsOpt);
    console = p.isSet(consoleOpt);
    watch = p.isSet(watchOpt);
    // portGiven tells "--devtools=" with nothing after it, which is an error, from plain
    // --devtools, which leaves devtoolsPort at 0 for no port. That is why 0 is refused as a typed
    // value.
    if (portGiven) {
        bool ok = false;
        devtoolsPort = portText.toInt(&ok);
        if (!ok || devtoolsPort < 1 || devtoolsPort > 65535) {
            *error = QStringLiteral("--devtools=PORT needs a port from 1 to 65535, not \"%1\"")
                         .arg(portText);
            return false;
        }
    }
    workbooks = p.positionalArguments();
    return true;
}

QString defaultPluginsDir(const QString& binDir)
{
    // Build tree: bin/../plugins; installed: bin/../lib*/sheetapp/plugins.
    const QDir bin(binDir);
    // For binDir "/opt/x/bin" this is "/opt/x/bin/../plugins", returned as "/opt/x/plugins".
    const QString build = bin.absoluteFilePath(QStringLiteral("../plugins"));
    if (QFileInfo(build).isDir())
        return QDir::cleanPath(build);
    // The first existing folder wins, so lib hides lib64 when both are there.
    for (const char* lib : {"../lib/sheetapp/plugins", "../lib64/sheetapp/plugins",
                            "../lib/x86_64-linux-gnu/sheetapp/plugins"}) {
        const QString path = bin.absoluteFilePath(QLatin1String(lib));
        if (QFileInfo(path).isDir())
            return QDir::cleanPath(path);
    }
    // With no folder found the build-tree path is returned anyway: the result may name a folder
    // that does not exist.
    return QDir::cleanPath(build);
}

QString hostTranslationsDir(const QString& binDir)
{
    // Build tree: bin/mui beside the program; installed: lib*/sheetapp/mui beside the
    // host libraries.
    const QDir bin(binDir);
    // Unlike the plug-ins folder, this one lies inside binDir, not next to it: "/opt/x/bin" gives
    // "/opt/x/bin/mui".
    const QString build = bin.absoluteFilePath(QStringLiteral("mui"));
    if (QFileInfo(build).isDir())
        return QDir::cleanPath(build);
    for (const char* lib :
         {"../lib/sheetapp/mui", "../lib64/sheetapp/mui", "../lib/x86_64-linux-gnu/sheetapp/mui"}) {
        const QString path = bin.absoluteFilePath(QLatin1String(lib));
        if (QFileInfo(path).isDir())
            return QDir::cleanPath(path);
    }
    // The same fallback as in defaultPluginsDir(): a path comes back even if nothing is there.
    return QDir::cleanPath(build);
}
