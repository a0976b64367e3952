#pragma once
// Executes the methods of the page object "OpenPlatform": checks each call's arguments
// and hands it to the API object behind it. One instance per page context; the API
// objects belong to the service manager and are shared by all pages.

#include "kjsextension.h"
#include "kopenurllimiter.h"

#include <QPointer>
#include <QString>

namespace tmplhost
{

class KThemeEventApiImpl;
class KAuthApiImpl;
class KDataStoreApiImpl;
class KxJsTemplateBrowserWidget;

// The API objects a page object talks to.
struct KOpenJSApiSources {
    QPointer<KThemeEventApiImpl> themeEventApi;
    QPointer<KAuthApiImpl> authApi;
    QPointer<KDataStoreApiImpl> dataStoreApi;
};

class KOpenJSApi : public IJSExtentionObjectHandler
{
public:
    using Interface = IJSExtentionObjectHandler;
    static const IID& interfaceId() { return IID_IJSExtentionObjectHandler; }

    // Takes the API objects from the source provider.
    KOpenJSApi();
    explicit KOpenJSApi(const KOpenJSApiSources& sources);
    // Leaves the theme subscribers: a later page object at this address starts afresh.
    virtual ~KOpenJSApi();

    HRESULT invoke(void* reserved1, int32_t methodId, void* reserved2, IKJsArgumentList* args,
                   IKJsResultSink* result, void* reserved3) override;

    // Where page objects made by the host's script layer find the API objects: set by
    // whoever owns them (empty pointers without a provider).
    using SourceProvider = KOpenJSApiSources (*)();
    static void setSourceProvider(SourceProvider provider);
    static KOpenJSApiSources currentSources();

    // The widget whose page this object is in: its opens of "OpenWebUrl" are counted
    // together (across its documents), and its console hears of those dropped. Without
    // one, this object counts its own.
    void setWidget(KxJsTemplateBrowserWidget* widget);

    // Why a call's arguments do not fit the method's declared parameters (too few, a
    // function missing, a value that is no text); empty when they fit.
    static QString argumentProblem(int methodId, IKJsArgumentList* args);

private:
    // Guarded: a page may outlive the plug-in's objects; its calls then do nothing.
    QPointer<KThemeEventApiImpl> m_themeApi;
    QPointer<KAuthApiImpl> m_authApi;
    QPointer<KDataStoreApiImpl> m_dataStoreApi;
    QPointer<KxJsTemplateBrowserWidget> m_widget;
    KOpenUrlLimiter m_ownLimiter;

    void openWebUrl(const QString& address);
    // A call dropped without an answer: said on the page's console, with why.
    void dropped(int methodId, const QString& why) const;
    // Whether the API object behind the method is there (it goes with the plug-in).
    bool hasApiFor(int methodId) const;
};

} // namespace tmplhost
