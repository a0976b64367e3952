#include "ksheetapp.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <cstdio>

#include "kapplication.h"
#include "kappskin.h"
#include "kapptranslators.h"
#include "khostconfig.h"
#include "kmainwindow.h"
#include "kpluginloader.h"
#include "krbtabwidget.h"
#include "kscriptrunner.h"
#include "ksheetoptions.h"
#ifdef SHEETAPP_HAVE_BROWSER
#include "kjsbridgepage.h"
#include "kpageconsole.h"
#include "kpagedevelopertools.h"
#include "kterminaltext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineScript>
#endif

namespace
{

#ifdef SHEETAPP_HAVE_BROWSER
// expect-eval: the expression runs in the page's own world (it sees the page's globals),
// evaluated as a whole script; its value comes back as text with a tag: s (a string),
// v (any other value, as text), e (what it threw).
bool evaluateInNewestPage(const QString& expression,
                          std::function<void(bool ok, const QString& text)> done, QString* why)
{
    const QVector<KJsBridgePage*> pages = KJsBridgePage::pages();
    if (pages.isEmpty()) {
        *why = QStringLiteral("no script page is open");
        return false;
    }
    const QByteArray quoted = QJsonDocument(QJsonArray{expression}).toJson(QJsonDocument::Compact);
    const QString code =
        QStringLiteral("(function () { try { var v = (0, eval)(%1);"
                       " if (typeof v === 'string') return 's' + v;"
                       " if (v === undefined || typeof v === 'number' || typeof v === 'boolean' ||"
                       " typeof v === 'bigint' || typeof v === 'function') return 'v' + String(v);"
                       " return 'v' + JSON.stringify(v);"
                       " } catch (e) { return 'e' + String(e); } })()")
            .arg(QString::fromUtf8(quoted.mid(1, quoted.size() - 2)));
    pages.last()->runJavaScript(code, QWebEngineScript::MainWorld, [done](const QVariant& v) {
        const QString text = v.toString();
        done(!text.startsWith(u'e'), text.mid(1));
    });
    return true;
}
#endif

} // namespace

KSheetApp::KSheetApp(KxApplication* app, const KSheetOptions& options, QObject* parent)
    : QObject(parent), m_app(app), m_options(options)
{
}

bool KSheetApp::start()
{
    // sheetapp.ini [ui] and [developer]: what the command line leaves unsaid.
    const auto settings = KHostConfig::open(QStringLiteral("sheetapp.ini"));
    if (!applySkin(*settings))
        return false;
    installTranslations(*settings);
    if (!loadScript())
        return false;
    setUpPageTools(*settings);
    setUpApplication();
    openFirstWindow();
    return true;
}

bool KSheetApp::applySkin(const QSettings& settings)
{
    QString skin = m_options.skin;
    if (skin.isEmpty())
        skin = settings.value(QStringLiteral("ui/skin")).toString();
    if (!skin.isEmpty() && !KApplication::skin()->setCurSkinName(skin)) {
        std::fprintf(stderr, "sheetapp: unknown skin \"%s\" (known: %s)\n",
                     kterminal::printable(skin).constData(),
                     kterminal::printable(KAppSkin::availableSkins().join(QStringLiteral(", ")))
                         .constData());
        return false;
    }
    return true;
}

void KSheetApp::installTranslations(const QSettings& settings)
{
    QString language = m_options.language;
    if (language.isEmpty())
        language = settings.value(QStringLiteral("ui/language")).toString();
    krt::KAppTranslators* translators = KCoreApplication::translator();
    if (!language.isEmpty())
        translators->setLanguage(language);
    // The host's texts (and Qt's own, for standard buttons and file dialogs) before the
    // first window is made; plug-ins install theirs on top when they load.
    translators->installQtTranslation();
    translators->installTranslation(hostTranslationsDir(QCoreApplication::applicationDirPath()),
                                    {QStringLiteral("sheetapp.qm")});
}

bool KSheetApp::loadScript()
{
    if (m_options.script.isEmpty())
        return true;
    m_script = new KScriptRunner(m_app, this);
    QString error;
    if (!m_script->load(m_options.script, &error)) {
        std::fprintf(stderr, "sheetapp: %s\n", kterminal::printable(error).constData());
        return false;
    }
    connect(m_script, &KScriptRunner::finished, this, [this](bool ok) {
        if (!ok) {
            m_exitCode = 1;
            QCoreApplication::exit(1);
            return;
        }
        // With a script the picture shows what the script has set up.
        saveScreenshot();
    });
    return true;
}

void KSheetApp::setUpPageTools(const QSettings& settings)
{
#ifdef SHEETAPP_HAVE_BROWSER
    // Page authors' tools, before the first page. sheetapp.ini [developer] devtools gives
    // the Inspect entry only; a DevTools port comes from the command line alone.
    KPageDeveloperTools::setInspectEnabled(
        m_options.devtools || settings.value(QStringLiteral("developer/devtools")).toBool());
    KPageDeveloperTools::setWatchEnabled(m_options.watch);
    KPageConsole::instance()->setPrinting(m_options.console);
    if (m_script && m_script->wantsConsole())
        connect(KPageConsole::instance(), &KPageConsole::lineLogged, m_script,
                &KScriptRunner::addConsoleLine);
    KScriptRunner::setPageEvaluator(evaluateInNewestPage);
#else
    Q_UNUSED(settings);
#endif
}

void KSheetApp::setUpApplication()
{
    m_app->setFollowFocus(!m_options.unattended());
    m_app->setInteractive(!m_options.unattended() &&
                          QGuiApplication::platformName() != QLatin1String("offscreen") &&
                          QGuiApplication::platformName() != QLatin1String("minimal"));

    // The host's uninit() call comes before the plug-in's own aboutToQuit handling.
    connect(m_app, &QCoreApplication::aboutToQuit, this, &KSheetApp::onAboutToQuit);
    if (m_options.quitAfterMs >= 0)
        QTimer::singleShot(m_options.quitAfterMs, m_app, [] { QCoreApplication::exit(0); });
}

void KSheetApp::openFirstWindow()
{
    // The first main window exists before the plug-ins load: they attach to it in
    // init() and learn of later windows from mainWindowAdded.
    m_window = m_app->createMainWindow(false);
    connect(m_window, &KMainWindow::headerBarReady, this, &KSheetApp::onHeaderBarReady);
    if (!m_options.noPlugins) {
        const QString dir = m_options.pluginsDir.isEmpty()
                                ? defaultPluginsDir(QCoreApplication::applicationDirPath())
                                : m_options.pluginsDir;
        KPluginLoader::loadAll(dir);
    }
    invokePlugin("init");
    if (!m_options.loadJs.isEmpty())
        openScriptPage();
    for (const QString& path : qAsConst(m_options.workbooks))
        m_app->openWorkbook(path, m_window);
    // Its ribbon is built once it is on screen.
    m_window->show();
}

void KSheetApp::openScriptPage()
{
    // The plug-in opens the page in a browser widget of the current main window.
    QObject* plugin = KApplication::pluginInstanceObject(QLatin1String(kPluginObjectName));
    bool opened = false;
    if (plugin)
        QMetaObject::invokeMethod(plugin, "loadJsFile", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, opened), Q_ARG(QString, m_options.loadJs));
    if (!opened)
        std::fprintf(stderr, "sheetapp: no plug-in opened the script page %s\n",
                     kterminal::printable(m_options.loadJs).constData());
}

void KSheetApp::invokePlugin(const char* slot)
{
    QObject* plugin = KApplication::pluginInstanceObject(QLatin1String(kPluginObjectName));
    if (!plugin)
        return;
    if (!QMetaObject::invokeMethod(plugin, slot, Qt::DirectConnection))
        std::fprintf(stderr, "sheetapp: %s has no slot %s()\n", kPluginObjectName, slot);
}

void KSheetApp::onHeaderBarReady()
{
    if (m_ready)
        return;
    // Idle: the queued work of the ribbon's first build (tabs added by plug-ins,
    // their first state refresh, rendering) has run.
    QTimer::singleShot(0, this, [this] {
        m_app->refreshCommandStatesNow();
        QTimer::singleShot(0, this, &KSheetApp::onIdle);
    });
}

void KSheetApp::onIdle()
{
    if (m_ready || !m_window)
        return;
    m_ready = true;
    if (KRbTabWidget* bar = m_window->headerBar())
        bar->flushRender();
    std::fprintf(stderr, "sheetapp: ready\n");
    std::fflush(stderr);
    if (!m_script)
        saveScreenshot();
    emit ready();
    if (m_script)
        m_script->start();
}

void KSheetApp::saveScreenshot()
{
    if (m_options.screenshot.isEmpty() || !m_window)
        return;
    if (!m_window->grab().save(m_options.screenshot, "PNG")) {
        std::fprintf(stderr, "sheetapp: cannot write screenshot %s\n",
                     kterminal::printable(m_options.screenshot).constData());
        m_exitCode = 1;
    }
}

void KSheetApp::onAboutToQuit()
{
    if (m_uninitDone)
        return;
    m_uninitDone = true;
    invokePlugin("uninit");
}
