// sheetapp's way to the add-in apps of the plug-in: the "Apps" menu entry of every main
// window, which asks for an app id, and the script step "openapp APPID". Both call the
// slot openAppChooser of "TmplHostService".

#include "kapplication.h"
#include "kmainwindow.h"
#include "kscriptrunner.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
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

void addAppsMenu(KMainWindow* window)
{
    if (!window || window->property("sheetappAppsMenu").toBool())
        return;
    window->setProperty("sheetappAppsMenu", true);
    QMenu* menu = window->menuBar()->addMenu(QCoreApplication::translate("sheetapp", "&Apps"));
    QAction* action = menu->addAction(QCoreApplication::translate("sheetapp", "Add-in apps…"));
    action->setObjectName(QStringLiteral("openAddinApp"));
    QObject::connect(action, &QAction::triggered, window, [window] {
        bool ok = false;
        const QString appId =
            QInputDialog::getText(window, QCoreApplication::translate("sheetapp", "Add-in apps"),
                                  QCoreApplication::translate("sheetapp", "App id:"),
                                  QLineEdit::Normal, QString(), &ok)
                .trimmed();
        if (!ok || appId.isEmpty())
            return;
        QString why;
        if (!openAppChooser(appId, &why))
            std::fprintf(stderr, "sheetapp: %s\n", qPrintable(why));
    });
}

bool openAppStep(const KScriptRunner::Step& step, QString* error)
{
    return openAppChooser(step.args.value(0), error);
}

const bool registered = [] {
    KScriptRunner::addStep(QStringLiteral("openapp"), 1, 1, openAppStep);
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
