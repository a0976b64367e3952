#include "servicemanager/kservicemanager.h"

#include "core/kmoduletranslation.h"
#include "core/kservicebase.h"
#include "datastore/kdatastoreapiimpl.h"
#include "opensdk/launch/kappchooser.h"
#include "opensdk/launch/kapppackagechoice.h"
#include "resources/tmplhostresources.h"
#include "ribbon/kzuzevareduradtabservice.h"
#include "scripthost/kauthapiimpl.h"
#include "scripthost/kjsfileloader.h"
#include "scripthost/kjstemplatetaskpanemanager.h"
#include "scripthost/kopenjsapi.h"
#include "scripthost/kthemeeventapiimpl.h"

#include "kapplication.h"
#include "kmainwindow.h"

#include <QCoreApplication>

namespace tmplhost
{

namespace
{
// Constant-initialised: the library entry may run before other initialisers.
KServiceManager* s_instance = nullptr;

KOpenJSApiSources sourcesOfCurrentManager()
{
    KOpenJSApiSources sources;
    if (KServiceManager* manager = KServiceManager::existingInstance()) {
        sources.themeEventApi = manager->themeEventApi();
        sources.authApi = manager->authApi();
        sources.dataStoreApi = manager->dataStoreApi();
    }
    return sources;
}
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
    // Page objects are made by the host's script layer, one per page: they ask for the
    // API objects of whichever manager is current.
    KOpenJSApi::setSourceProvider(&sourcesOfCurrentManager);
    // The tab service must exist before the host's first init().
    addService(new KZuzevAreduradTabService(this, authManagerSource()));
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
        if (KApplication::pluginInstanceObject(name) == this)
            KApplication::unRegisterPluginInstanceObject(name);
    }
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
    return opensdk::openAppChooser(appId, parent, taskPaneOpener()) != nullptr;
}

QVariantMap KServiceManager::choosePackage(const QString& version)
{
    QString why;
    const opensdk::PackageChoice choice = opensdk::choosePackage(version, &why);
    return {{QStringLiteral("chosen"), choice == opensdk::PackageChoice::Chosen},
            {QStringLiteral("waiting"), choice == opensdk::PackageChoice::Loading},
            {QStringLiteral("why"), why}};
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

KAuthApiImpl* KServiceManager::authApi()
{
    if (!m_authApi)
        m_authApi = new KAuthApiImpl(
            this, [self = QPointer<KServiceManager>(this)](const QString& address) {
                return self && self->taskPaneManager()->openInActiveWorkbook(address);
            });
    return m_authApi;
}

KDataStoreApiImpl* KServiceManager::dataStoreApi()
{
    if (!m_dataStoreApi)
        m_dataStoreApi = new KDataStoreApiImpl(this, userInfoGate());
    return m_dataStoreApi;
}

KAuthManagerSource KServiceManager::authManagerSource()
{
    return [self = QPointer<KServiceManager>(this)]() -> REvavAvaAuthManager* {
        return self ? self->authApi()->authManager() : nullptr;
    };
}

std::function<bool(const QUrl&)> KServiceManager::taskPaneOpener()
{
    return [self = QPointer<KServiceManager>(this)](const QUrl& address) {
        return self &&
               self->taskPaneManager()->openInActiveWorkbook(address.toString(QUrl::FullyEncoded));
    };
}

std::function<bool()> KServiceManager::userInfoGate()
{
    return [self = QPointer<KServiceManager>(this)] {
        return self && self->authApi()->canReadUserInfo();
    };
}

} // namespace tmplhost
