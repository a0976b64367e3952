#pragma once
// The command line of sheetapp.

#include <QString>
#include <QStringList>

class QCommandLineParser;

struct KSheetOptions {
    QString pluginsDir;     // --plugins DIR (default: the plugins folder beside bin/)
    bool noPlugins = false; // --no-plugins
    QString skin;           // --skin NAME
    QString screenshot;     // --screenshot FILE
    int quitAfterMs = -1;   // --quit-after MS
    QString script;         // --script FILE
    QString language;       // --lang LANG
    QString loadJs;         // --load-js URL (loadJsFile on the plug-in object)
    QStringList workbooks;  // positional arguments
    // Page authors' tools:
    bool devtools = false; // --devtools[=PORT]: an "Inspect" entry in script pages
    int devtoolsPort = 0;  // the PORT of --devtools=PORT: remote debugging on 127.0.0.1
    bool console = false;  // --console: script pages' console lines on stderr
    bool watch = false;    // --watch: pages from local files reload when their folder changes

    // False with *error for a bad option or value; *exitNow for --help/--version, whose
    // text goes to stdout when printInfo (Qt's help text needs a QCoreApplication).
    bool parse(const QStringList& arguments, QString* error, bool* exitNow, bool printInfo = true);
    // Whether the arguments ask for --help or --version, which need no display.
    static bool asksForInfo(const QStringList& arguments);
    // Whether a person is expected to be watching (no script, screenshot or timer).
    bool unattended() const
    {
        return !script.isEmpty() || !screenshot.isEmpty() || quitAfterMs >= 0;
    }

private:
    // The values of a parsed command line; false with *error for a bad one.
    bool readValues(const QCommandLineParser& p, QString* error);
};

// The default plug-ins folder for a program in binDir.
QString defaultPluginsDir(const QString& binDir);
// The folder of the host's own translations (mui/<language>/sheetapp.qm) for a
// program in binDir.
QString hostTranslationsDir(const QString& binDir);
