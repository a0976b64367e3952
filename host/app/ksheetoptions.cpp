#include "ksheetoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

bool KSheetOptions::asksForInfo(const QStringList& arguments)
{
    KSheetOptions probe;
    QString error;
    bool exitNow = false;
    probe.parse(arguments, &error, &exitNow, false);
    return exitNow;
}

bool KSheetOptions::parse(const QStringList& arguments, QString* error, bool* exitNow,
                          bool printInfo)
{
    *exitNow = false;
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
    for (const auto& o : {plugins, noPluginsOpt, skinOpt, shot, quit, scriptOpt, lang, loadJsOpt})
        p.addOption(o);
    p.addPositionalArgument(QStringLiteral("workbooks"), QStringLiteral("Workbooks to open."),
                            QStringLiteral("[WORKBOOK.xlsx ...]"));
    const bool parsed = p.parse(arguments);
    // Help and version win over any other argument, so that they answer even beside
    // options only the GUI knows (-platform NAME).
    if (p.isSet(help) || p.isSet(version)) {
        *exitNow = true;
        if (printInfo) {
            const QString text =
                p.isSet(help)
                    ? p.helpText()
                    : QStringLiteral("sheetapp %1\n").arg(QCoreApplication::applicationVersion());
            std::fputs(qPrintable(text), stdout);
        }
        return true;
    }
    if (!parsed) {
        *error = p.errorText();
        return false;
    }
    pluginsDir = p.value(plugins);
    noPlugins = p.isSet(noPluginsOpt);
    skin = p.value(skinOpt);
    screenshot = p.value(shot);
    script = p.value(scriptOpt);
    language = p.value(lang);
    loadJs = p.value(loadJsOpt);
    if (p.isSet(quit)) {
        bool ok = false;
        quitAfterMs = p.value(quit).toInt(&ok);
        if (!ok || quitAfterMs < 0) {
            *error = QStringLiteral("--quit-after needs a number of milliseconds, not \"%1\"")
                         .arg(p.value(quit));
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
    const QString build = bin.absoluteFilePath(QStringLiteral("../plugins"));
    if (QFileInfo(build).isDir())
        return QDir::cleanPath(build);
    for (const char* lib : {"../lib/sheetapp/plugins", "../lib64/sheetapp/plugins",
                            "../lib/x86_64-linux-gnu/sheetapp/plugins"}) {
        const QString path = bin.absoluteFilePath(QLatin1String(lib));
        if (QFileInfo(path).isDir())
            return QDir::cleanPath(path);
    }
    return QDir::cleanPath(build);
}

QString hostTranslationsDir(const QString& binDir)
{
    // Build tree: bin/mui beside the program; installed: lib*/sheetapp/mui beside the
    // host libraries.
    const QDir bin(binDir);
    const QString build = bin.absoluteFilePath(QStringLiteral("mui"));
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
