// sheetapp's way to the add-in apps of the plug-in: the "Add-in apps…" entry in an "Apps"
// group of every main window's Home tab, which asks for an app id, and the script step
// "openapp APPID". Both call the slot openAppChooser of "TmplHostService". The step
// "choose-package VERSION" then picks a card through its slot choosePackage.

#include "kapplication.h"
#include "klistcommand.h"
#include "kmainwindow.h"
#include "krbtabwidget.h"
#include "kscriptrunner.h"
#include "kterminaltext.h"
#include "ktriggercommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputDialog>
#include <QStyle>
#include <QTimer>
#include <cstdio>

namespace
{

constexpr const char* kServiceName = "TmplHostService";

bool openAppChooser(const QString& appId, QString* why)
{
    QObject* plugin = KApplication::pluginInstanceObject(QLatin1String(kServiceName));
    if (!plugin) {
        *why = QStringLiteral("no plug-in registered %1").arg(QLatin1String(kServiceName));
        return false;
    }
    bool opened = false;
    if (!QMetaObject::invokeMethod(plugin, "openAppChooser", Qt::DirectConnection,
                                   Q_RETURN_ARG(bool, opened), Q_ARG(QString, appId))) {
        *why = QStringLiteral("%1 has no slot openAppChooser(QString)")
                   .arg(QLatin1String(kServiceName));
        return false;
    }
    if (!opened)
        *why = QStringLiteral("the plug-in did not open the chooser for \"%1\"").arg(appId);
    return opened;
}

void askForAppId(KMainWindow* window)
{
    bool ok = false;
    const QString appId =
        QInputDialog::getText(window, QCoreApplication::translate("sheetapp", "Add-in apps"),
                              QCoreApplication::translate("sheetapp", "App id:"), QLineEdit::Normal,
                              QString(), &ok)
            .trimmed();
    if (!ok || appId.isEmpty())
        return;
    QString why;
    if (openAppChooser(appId, &why))
        return;
    // On stderr, and in a box for whoever asked from the ribbon.
    if (auto* app = KxApplication::instance())
        app->reportProblem(why);
    else
        std::fprintf(stderr, "sheetapp: %s\n", kterminal::printable(why).constData());
}

// The ribbon is the window's menu (it replaces a menu bar), so the entry lives there.
void addAppsEntry(KMainWindow* window, KRbTabWidget* bar)
{
    auto* tabs = bar ? qobject_cast<KListCommand*>(bar->command()) : nullptr;
    if (!tabs || window->property("sheetappAppsEntry").toBool())
        return;
    KListCommand* home = nullptr;
    for (KCommand* tab : tabs->subCommands())
        if (tab->id() == QLatin1String("home"))
            home = qobject_cast<KListCommand*>(tab);
    if (!home)
        return;
    window->setProperty("sheetappAppsEntry", true);
    auto* group = new KListCommand(window, home);
    group->setText(QCoreApplication::translate("sheetapp", "Apps"));
    auto* entry = new KTriggerCommand(window, group);
    entry->setProperty("id", QStringLiteral("openAddinApp"));
    entry->setText(QCoreApplication::translate("sheetapp", "Add-in apps…"));
    entry->setIcon(window->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    QObject::connect(entry, &KCommand::triggered, window, [window] { askForAppId(window); });
    group->addSubCommand(entry);
    home->addSubCommand(group);
}

void addAppsMenu(KMainWindow* window)
{
    if (!window)
        return;
    if (window->headerBar())
        addAppsEntry(window, window->headerBar());
    QObject::connect(window, &KMainWindow::headerBarReady, window,
                     [window](KRbTabWidget* bar) { addAppsEntry(window, bar); });
}

bool openAppStep(const KScriptRunner::Step& step, QString* error)
{
    return openAppChooser(step.args.value(0), error);
}

// "choose-package VERSION [MS]": waits (15 s unless MS is given) while the chooser is
// still asking the platform, then picks the card of that app version.
bool choosePackageStep(const KScriptRunner::Step& step, QString* error)
{
    QObject* plugin = KApplication::pluginInstanceObject(QLatin1String(kServiceName));
    if (!plugin) {
        *error = QStringLiteral("no plug-in registered %1").arg(QLatin1String(kServiceName));
        return false;
    }
    bool ok = true;
    const int ms = step.args.size() > 1 ? step.args.at(1).toInt(&ok) : 15000;
    if (!ok || ms < 0) {
        *error =
            QStringLiteral("choose-package needs milliseconds, not \"%1\"").arg(step.args.at(1));
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QVariantMap answer;
        if (!QMetaObject::invokeMethod(plugin, "choosePackage", Qt::DirectConnection,
                                       Q_RETURN_ARG(QVariantMap, answer),
                                       Q_ARG(QString, step.args.at(0)))) {
            *error = QStringLiteral("%1 has no slot choosePackage(QString)")
                         .arg(QLatin1String(kServiceName));
            return false;
        }
        if (answer.value(QStringLiteral("chosen")).toBool())
            return true;
        if (!answer.value(QStringLiteral("waiting")).toBool()) {
            *error = answer.value(QStringLiteral("why")).toString();
            return false;
        }
        if (clock.elapsed() >= ms) {
            *error = QStringLiteral("the chooser was still loading after %1 ms").arg(ms);
            return false;
        }
        // The chooser's requests are answered on this thread's event loop.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

const bool registered = [] {
    KScriptRunner::addStep(QStringLiteral("openapp"), 1, 1, openAppStep);
    KScriptRunner::addStep(QStringLiteral("choose-package"), 1, 2, choosePackageStep);
    return true;
}();

// Every main window, the first one and later ones, gets the menu.
void startAppsMenu()
{
    QTimer::singleShot(0, [] {
        KApplication* app = KApplication::instance();
        if (!app)
            return;
        for (KMainWindow* window : KApplication::getMainWindows())
            addAppsMenu(window);
        QObject::connect(app, &KApplication::mainWindowAdded, app,
                         [](KxMainWindow* window) { addAppsMenu(window); });
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startAppsMenu)
