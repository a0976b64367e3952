#pragma once
// The one object the host knows the plug-in by: registered as "TmplHostService", it
// builds the plug-in's services and the objects behind the page scripting API, and
// hands each module what it needs of the others. Nothing below it knows it: it is the
// only place where the modules meet. The host calls its slots by name.

#include "ribbon/kauthorizecommand.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace tmplhost
{

class KServiceBase;
class KThemeEventApiImpl;
class KJsTemplateTaskPaneManager;
class KAuthApiImpl;
class KDataStoreApiImpl;

class KServiceManager : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KServiceManager)

public:
    static KServiceManager* instance();
    // Queues the manager's deletion and forgets it at once.
    static void destroyInstance();
    // The manager if one exists, without creating it.
    static KServiceManager* existingInstance();

    static const char* registeredName() { return "TmplHostService"; }

    QList<KServiceBase*> services() const { return m_services; }

    // The API objects of script pages, each made on first use as a child of the manager.
    KThemeEventApiImpl* themeEventApi();
    KJsTemplateTaskPaneManager* taskPaneManager();
    // The account API, and with it the authorization manager.
    KAuthApiImpl* authApi();
    KDataStoreApiImpl* dataStoreApi();

    // What the modules are handed. Each holds the manager weakly: the host may keep a
    // command, a page or a launcher after the manager is gone, and they then do nothing.
    KAuthManagerSource authManagerSource();
    // Opens an address in the active workbook's task pane (what the app launcher uses).
    std::function<bool(const QUrl&)> taskPaneOpener();
    std::function<bool()> userInfoGate();

public slots:
    bool init();
    void uninit();
    void onAppQuit();
    // Opens a script page (or the "debug_url" setting) in a new browser widget of the
    // current main window; false when there is no window to hold it.
    bool loadJsFile(const QString& fileName);
    // Opens the package chooser of an add-in app over the current main window; false
    // for an empty id or when the platform's origin is unknown. Comes after the four
    // slots above so that their indices stay.
    bool openAppChooser(const QString& appId);
    // Picks the package of that app version in the chooser opened last, as Enter on its
    // card does: {"chosen": bool, "waiting": bool (the chooser is still loading), "why":
    // text when not chosen}.
    QVariantMap choosePackage(const QString& version);

private:
    explicit KServiceManager(QObject* parent);
    ~KServiceManager() override;

    void addService(KServiceBase* service);

    QList<KServiceBase*> m_services;
    QPointer<KThemeEventApiImpl> m_themeEventApi;
    QPointer<KJsTemplateTaskPaneManager> m_taskPaneManager;
    QPointer<KAuthApiImpl> m_authApi;
    QPointer<KDataStoreApiImpl> m_dataStoreApi;
};

} // namespace tmplhost
