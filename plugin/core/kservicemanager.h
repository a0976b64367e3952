#pragma once
// The one object the host knows the plug-in by: registered as "TmplHostService", it
// owns the plug-in's services and the objects behind the page scripting API. The
// host calls its slots by name.

#include <QList>
#include <QObject>
#include <QString>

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

    // The theme event API of script pages, made on first use; a child of the manager.
    KThemeEventApiImpl* themeEventApi();
    // The per-workbook task panes of script pages, made on first use; a child of the manager.
    KJsTemplateTaskPaneManager* taskPaneManager();
    // The account API of script pages (and its authorization manager), made on first
    // use; a child of the manager (kauthapiimpl.cpp).
    KAuthApiImpl* authApi();
    // The data-store API of script pages, made on first use; a child of the manager
    // (kdatastoreapiimpl.cpp).
    KDataStoreApiImpl* dataStoreApi();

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

private:
    explicit KServiceManager(QObject* parent);
    ~KServiceManager() override;

    void addService(KServiceBase* service);

    QList<KServiceBase*> m_services;
    KThemeEventApiImpl* m_themeEventApi = nullptr;
    KJsTemplateTaskPaneManager* m_taskPaneManager = nullptr;
};

} // namespace tmplhost
