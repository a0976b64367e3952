#include "ribbon/kzuzevareduradtabservice.h"

#include "core/kmodulepath.h"
#include "ribbon/kdeferredthemeloader.h"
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

KZuzevAreduradTabService::KZuzevAreduradTabService(QObject* parent, KAuthManagerSource authManager)
    : KServiceBase(parent), m_authManager(std::move(authManager))
{
    loadTheme();
    if (auto* app = qobject_cast<KApplication*>(QCoreApplication::instance()))
        connect(app, &KApplication::mainWindowAdded, this,
                &KZuzevAreduradTabService::onMainWindowAdded);
}

KZuzevAreduradTabService::~KZuzevAreduradTabService()
{
    // One that was read and rejected leaves the registry with us; one never read stays
    // with the host, to be read if anything looks a value up.
    if (m_themeLoader && m_themeLoader->isLoaded() && !m_themeLoader->ensureLoaded())
        KDrawHelper::removeSubTheme(m_themeLoader);
}

QString KZuzevAreduradTabService::themeFilePath()
{
    return modulePath() + QStringLiteral("/resource/theme/revavava.kuip");
}

void KZuzevAreduradTabService::loadTheme()
{
    const QString path = themeFilePath();
    if (!QFile::exists(path))
        return;
    // Registered now, parsed on the first look-up: the first window draws nothing of
    // ours that needs it. The host's theme registry keeps a share of the loader beyond
    // our lifetime, so the shared pointer alone owns it.
    m_themeLoader = QSharedPointer<KDeferredThemeLoader>::create(path);
    KDrawHelper::addSubTheme(m_themeLoader);
}

QSharedPointer<IKThememLoader> KZuzevAreduradTabService::themeLoader() const
{
    if (m_themeLoader && !m_themeLoader->ensureLoaded()) {
        // A file the loader rejects is not a theme: the host must not keep it.
        KDrawHelper::removeSubTheme(m_themeLoader);
        m_themeLoader.reset();
    }
    return m_themeLoader;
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
    installTab(window, headerBar, m_authManager);
}

void KZuzevAreduradTabService::onHeaderBarReady(KRbTabWidget* headerBar)
{
    if (headerBar)
        installTab(qobject_cast<KxMainWindow*>(sender()), headerBar, m_authManager);
}

KZuzevAreduradTabCommand*
KZuzevAreduradTabService::installTab(KxMainWindow* window, KRbTabWidget* headerBar,
                                     const KAuthManagerSource& authManager)
{
    if (!window || !headerBar)
        return nullptr;
    auto* tabs = qobject_cast<KListCommand*>(headerBar->command());
    if (!tabs)
        return nullptr;
    auto* tab = new KZuzevAreduradTabCommand(window, tabs, authManager);
    if (KCommands* commands = window->commands())
        commands->addCommand(tab->property("id").toString(), tab);
    tabs->addSubCommand(tab);
    return tab;
}

} // namespace tmplhost
