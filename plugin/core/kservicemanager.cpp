/*
 * Keeps the process-wide manager pointer and runs the manager's life around it. instance() builds
 * the manager, whose constructor prepares resources, translation and the tab service before
 * registering the object with the host; init() then starts the services. uninit() and application
 * quit both end in destroyInstance(). The script API objects are created on demand as children, so
 * they go with the manager.
 */
#include "core/kservicemanager.h"

#include "core/kmoduletranslation.h"
#include "core/kservicebase.h"
#include "resources/tmplhostresources.h"
#include "ribbon/kzuzevareduradtabservice.h"
#include "scripthost/kthemeeventapiimpl.h"
#include "scripthost/kjsfileloader.h"
#include "scripthost/kjstemplatetaskpanemanager.h"

#include "kapplication.h"
#include "kmainwindow.h"
#include "opensdk/launch/kappchooser.h"

#include <QCoreApplication>

namespace tmplhost
{

namespace
{
// Constant-initialised: the library entry may run before other initialisers.
KServiceManager* s_instance = nullptr;
} // namespace

KServiceManager* KServiceManager::instance()
{
    if (!s_instance)
        s_instance = new KServiceManager(QCoreApplication::instance());
    return s_instance;
}

KServiceManager* KServiceManager::existingInstance()
{
    return s_instance;
}

void KServiceManager::destroyInstance()
{
    if (s_instance) {
        // The pointer is cleared before the deferred deletion, so a second call does nothing and
        // instance() may build a new manager while the old one still waits for the event loop.
        // Deletion is deferred because uninit() and onAppQuit() run on the object itself.
        KServiceManager* old = s_instance;
        s_instance = nullptr;
        old->deleteLater();
    }
}

KServiceManager::KServiceManager(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &KServiceManager::onAppQuit);
    initResources();
    installModuleTranslation();
    // The tab service must exist before the host's first init().
    addService(new KZuzevAreduradTabService(this));
    KApplication::registerPluginInstanceObject(QString::fromLatin1(registeredName()), this);
}

KServiceManager::~KServiceManager()
{
    // A manager built after this one was queued for deletion owns the translation and
    // the registration now; leave them to it.
    const bool current = !s_instance || s_instance == this;
    if (current)
        uninstallModuleTranslation();
    if (QCoreApplication::instance()) {
        const QString name = QString::fromLatin1(registeredName());
        // Only this object's own registration is removed; a newer manager may already hold the
        // name.
        if (KApplication::pluginInstanceObject(name) == this)
            KApplication::unRegisterPluginInstanceObject(name);
    }
    // The list doesn't own the services: they are children, deleted later by the QObject
    // destructor.
    m_services.clear();
    if (s_instance == this)
        s_instance = nullptr;
}

void KServiceManager::addService(KServiceBase* service)
{
    m_services.append(service);
}

bool KServiceManager::init()
{
    // The loop walks a copy, so a service may change the list from initService(); one added
    // meanwhile waits for the next init(). Each init() call runs every listed service again.
    const QList<KServiceBase*> snapshot = m_services;
    for (KServiceBase* service : snapshot)
        service->initService();
    return true;
}

void KServiceManager::uninit()
{
    destroyInstance();
}

void KServiceManager::onAppQuit()
{
    destroyInstance();
}

bool KServiceManager::loadJsFile(const QString& fileName)
{
    return loadJsFileInBrowser(fileName);
}

bool KServiceManager::openAppChooser(const QString& appId)
{
    KxMainWindow* window = KxApplication::currentMainWindow();
    QWidget* parent = window ? window->dialogParentWidget() : nullptr;
    return opensdk::openAppChooser(appId, parent) != nullptr;
}

KJsTemplateTaskPaneManager* KServiceManager::taskPaneManager()
{
    if (!m_taskPaneManager)
        m_taskPaneManager = new KJsTemplateTaskPaneManager(this);
    return m_taskPaneManager;
}

KThemeEventApiImpl* KServiceManager::themeEventApi()
{
    if (!m_themeEventApi)
        m_themeEventApi = new KThemeEventApiImpl(this);
    return m_themeEventApi;
}

} // namespace tmplhost
