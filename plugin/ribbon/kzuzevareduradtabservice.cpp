#include "ribbon/kzuzevareduradtabservice.h"

#include "core/kmodulepath.h"
#include "ribbon/kzuzevareduradtabcommand.h"

#include "kapplication.h"
#include "kcommands.h"
#include "kdrawhelper.h"
#include "klistcommand.h"
#include "kmainwindow.h"
#include "krbtabwidget.h"
#include "kthemeloader.h"

#include <QCoreApplication>
#include <QFile>

namespace tmplhost
{

KZuzevAreduradTabService::KZuzevAreduradTabService(QObject* parent) : KServiceBase(parent)
{
    loadTheme();
    if (auto* app = qobject_cast<KApplication*>(QCoreApplication::instance()))
        connect(app, &KApplication::mainWindowAdded, this,
                &KZuzevAreduradTabService::onMainWindowAdded);
}

KZuzevAreduradTabService::~KZuzevAreduradTabService() = default;

QString KZuzevAreduradTabService::themeFilePath()
{
    return modulePath() + QStringLiteral("/resource/theme/revavava.kuip");
}

void KZuzevAreduradTabService::loadTheme()
{
    const QString path = themeFilePath();
    if (!QFile::exists(path))
        return;
    auto* loader = new KThemeLoader(this);
    if (!loader->setupXml(path, QStringList(), false)) {
        loader->deleteLater();
        return;
    }
    // The host's theme registry keeps a share of the loader beyond our lifetime, so the
    // shared pointer alone owns it from here on.
    loader->setParent(nullptr);
    m_themeLoader = QSharedPointer<IKThememLoader>(static_cast<IKThememLoader*>(loader));
    KDrawHelper::addSubTheme(m_themeLoader);
}

void KZuzevAreduradTabService::initService()
{
    attachToMainWindow(KxApplication::currentMainWindow());
}

void KZuzevAreduradTabService::onMainWindowAdded(KxMainWindow* mainWnd)
{
    attachToMainWindow(mainWnd);
}

void KZuzevAreduradTabService::attachToMainWindow(KxMainWindow* window)
{
    if (!window)
        return;
    KRbTabWidget* headerBar = window->headerBar();
    if (!headerBar) {
        // The host announces a new window and may then ask init() to attach the same
        // window before its ribbon exists: one tab, not two.
        connect(window, &KMainWindow::headerBarReady, this,
                &KZuzevAreduradTabService::onHeaderBarReady,
                Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
        return;
    }
    installTab(window, headerBar);
}

void KZuzevAreduradTabService::onHeaderBarReady(KRbTabWidget* headerBar)
{
    if (headerBar)
        installTab(qobject_cast<KxMainWindow*>(sender()), headerBar);
}

KZuzevAreduradTabCommand* KZuzevAreduradTabService::installTab(KxMainWindow* window,
                                                               KRbTabWidget* headerBar)
{
    if (!window || !headerBar)
        return nullptr;
    auto* tabs = qobject_cast<KListCommand*>(headerBar->command());
    if (!tabs)
        return nullptr;
    auto* tab = new KZuzevAreduradTabCommand(window, tabs);
    if (KCommands* commands = window->commands())
        commands->addCommand(tab->property("id").toString(), tab);
    tabs->addSubCommand(tab);
    return tab;
}

} // namespace tmplhost
