#pragma once
// Executes the methods of the page object "OpenPlatform": checks each call's arguments
// and hands it to the API object behind it. One instance per page context; the API
// objects belong to the service manager and are shared by all pages.

#include "kjsextension.h"

#include <QPointer>
#include <QString>

namespace tmplhost
{

class KThemeEventApiImpl;
class KJsTemplateTaskPaneManager;
class KAuthApiImpl;
class KDataStoreApiImpl;

// The API objects a page object talks to. The account and data-store APIs join here
// as they are built.
struct KOpenJSApiSources {
    QPointer<KThemeEventApiImpl> themeEventApi;
    QPointer<KAuthApiImpl> authApi;
    QPointer<KJsTemplateTaskPaneManager> taskPaneManager;
    QPointer<KDataStoreApiImpl> dataStoreApi;
};

class KOpenJSApi : public IJSExtentionObjectHandler
{
public:
    using Interface = IJSExtentionObjectHandler;
    static const IID& interfaceId() { return IID_IJSExtentionObjectHandler; }

    // Takes the API objects from the service manager.
    KOpenJSApi();
    explicit KOpenJSApi(const KOpenJSApiSources& sources);
    // Leaves the theme subscribers: a later page object at this address starts afresh.
    virtual ~KOpenJSApi();

    HRESULT invoke(void* reserved1, int32_t methodId, void* reserved2, IKJsArgumentList* args,
                   IKJsResultSink* result, void* reserved3) override;

    // The API objects of the running plug-in (empty pointers before it has them).
    static KOpenJSApiSources serviceManagerSources();

    // Whether a page may open this address in the system browser / load it into a pane
    // that carries "OpenPlatform".
    static bool isOpenableWebUrl(const QUrl& url);
    static bool isTaskPaneUrl(const QUrl& url);

private:
    void openWebUrl(const QString& text);
    void createTaskPane(const QString& text);

    QPointer<KThemeEventApiImpl> m_themeApi;
    QPointer<KAuthApiImpl> m_authApi;
    QPointer<KJsTemplateTaskPaneManager> m_taskPanes;
    QPointer<KDataStoreApiImpl> m_dataStoreApi;
};

} // namespace tmplhost
