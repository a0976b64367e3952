// sheetapp [options] [WORKBOOK.xlsx ...]: the spreadsheet host.

#include <QCoreApplication>
#include <QIcon>

#include <cstdio>

#include "kapplication.h"
#include "kfilenamecodec.h"
#include "kmainwindow.h"
#include "ksheetapp.h"
#include "ksheetoptions.h"
#include "kterminaltext.h"
#ifdef SHEETAPP_HAVE_BROWSER
#include "khostbrowserwindows.h"
#include "kjsextensionfactory.h"
#include "kpagedevelopertools.h"
#include "kxjsapibrowserwidget.h"
#endif

namespace
{

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("sheetapp"));
    QCoreApplication::setOrganizationName(QStringLiteral("sheetapp"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SHEETAPP_VERSION));
}

QStringList rawArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    // Before argv is decoded: file names that are not UTF-8 must survive the round trip.
    KFileNameCodec::install();
    // --help and --version need no display: they are answered before any GUI object
    // exists, under a core application (Qt's help text needs one) that knows the program
    // by its name rather than by the path it was started as.
    const QStringList raw = rawArguments(argc, argv);
    if (KSheetOptions::asksForInfo(raw)) {
        int infoArgc = 1;
        char name[] = "sheetapp";
        char* infoArgv[] = {name, nullptr};
        QCoreApplication info(infoArgc, infoArgv);
        nameApplication();
        KSheetOptions options;
        QString error;
        bool exitNow = false;
        options.parse(raw, &error, &exitNow);
        return 0;
    }

    // The browser engine shares GL contexts across windows; must be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifdef SHEETAPP_HAVE_BROWSER
    // Also Chromium's sandbox off when running as root (it will not start otherwise).
    KxJsapiBrowserWidget::prepareApplication();
#endif
    KxApplication app(argc, argv);
#ifdef SHEETAPP_HAVE_BROWSER
    // Script pages get their extension objects through the browser library's factory.
    KxApplication::setJsExtentionFactory(KJsExtentionFactory::instance());
    // Web addresses the plug-ins ask the host to open get a browser window of ours (few
    // of them, each closed by its page's window.close()), a child of the current main
    // window so that it goes before the application object.
    KxApplication::setUrlOpener([](const QUrl& url) {
        return KHostBrowserWindows::instance()->open(url, KxApplication::currentMainWindow());
    });
#endif
    // Plug-ins check the name when they load, so it is set before any is loaded.
    nameApplication();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("sheetapp"));
    // Desktops match the windows to sheetapp.desktop and its icon in the hicolor theme.
    QGuiApplication::setDesktopFileName(QStringLiteral("sheetapp"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("sheetapp")));

    KSheetOptions options;
    QString error;
    bool exitNow = false;
    if (!options.parse(QCoreApplication::arguments(), &error, &exitNow)) {
        std::fprintf(stderr, "sheetapp: %s\n", kterminal::printable(error).constData());
        return 2;
    }
    if (exitNow)
        return 0;
#ifdef SHEETAPP_HAVE_BROWSER
    // Before the engine starts with the first page.
    if (!KPageDeveloperTools::setRemoteDebuggingPort(options.devtoolsPort, &error)) {
        std::fprintf(stderr, "sheetapp: %s\n", kterminal::printable(error).constData());
        return 2;
    }
    if (options.devtoolsPort > 0)
        std::fprintf(stderr,
                     "sheetapp: DevTools protocol on http://127.0.0.1:%d (open to every user "
                     "of this machine: whoever connects runs script in the pages)\n",
                     options.devtoolsPort);
#endif

    KSheetApp sheet(&app, options);
    if (!sheet.start())
        return 2;
    const int code = app.exec();
    // Views (and any browser pages in them) go before the application object.
    for (KMainWindow* w : KApplication::getMainWindows())
        delete w;
    return code != 0 ? code : sheet.exitCode();
}
