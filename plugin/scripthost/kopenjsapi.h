#pragma once
// Executes the methods of the page object "OpenPlatform": checks each call's arguments
// and hands it to the API object behind it. One instance per page context; the API
// objects belong to the service manager and are shared by all pages.

#include "kjsextension.h"
#include "kopenjsmethod.h"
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

    // Checks the call's arguments against its method's kinds and hands it to the
    // method's handler; a call that does not match is dropped without an answer.
    HRESULT invoke(void* reserved1, int32_t methodId, void* reserved2, IKJsArgumentList* args,
                   IKJsResultSink* result, void* reserved3) override;

    // The whole method table, in ascending id order.
    static const KOpenJSMethod* methods(int* count);
    // The method of an id; null for an id no method has.
    static const KOpenJSMethod* method(int32_t id);

    // Where page objects made by the host's script layer find the API objects: set by
    // whoever owns them (empty pointers without a provider).
    using SourceProvider = KOpenJSApiSources (*)();
    static void setSourceProvider(SourceProvider provider);
    static KOpenJSApiSources currentSources();

    // The widget whose page this object is in: its opens of "OpenWebUrl" are counted
    // together (across its documents), and its console hears of those dropped. Without
    // one, this object counts its own.
    void setWidget(KxJsTemplateBrowserWidget* widget);

    // Why a call's arguments do not fit its method's parameters (too few, a function
    // missing, a value that is no text); empty when they fit or no method has the id.
    static QString argumentProblem(int32_t methodId, IKJsArgumentList* args);

private:
    // Guarded: a page may outlive the plug-in's objects; its calls then do nothing.
    QPointer<KThemeEventApiImpl> m_themeApi;
    QPointer<KAuthApiImpl> m_authApi;
    QPointer<KDataStoreApiImpl> m_dataStoreApi;
    QPointer<KxJsTemplateBrowserWidget> m_widget;
    KOpenUrlLimiter m_ownLimiter;

    void openWebUrl(const QString& address);
    // A call dropped without an answer: said on the page's console, with why.
    void dropped(KOpenJSMethodId id, const QString& why) const;
    // Whether the API object behind the method is there (it goes with the plug-in).
    bool hasApiFor(KOpenJSMethodId id) const;

    // The handlers of the method table (kopenjsapi.cpp), one per method.
    friend struct KOpenJSMethodTable;
    void getUserInfoAsync(const KOpenJSCall& call);
    void isLogin(const KOpenJSCall& call);
    void login(const KOpenJSCall& call);
    void createTaskPane(const KOpenJSCall& call);
    void openWebUrlCall(const KOpenJSCall& call);
    void getSystemInfo(const KOpenJSCall& call);
    void onThemeChange(const KOpenJSCall& call);
    void offThemeChange(const KOpenJSCall& call);
    void isDataStoreLogined(const KOpenJSCall& call);
    void loginDataStore(const KOpenJSCall& call);
    void getDataStoreFuncs(const KOpenJSCall& call);
    void searchDataStore(const KOpenJSCall& call);
    void getDataStorePrivilegeInfo(const KOpenJSCall& call);
    void getDataStoreFuncsData(const KOpenJSCall& call);
    void getDataStoreFuncsDataByTime(const KOpenJSCall& call);
};

} // namespace tmplhost
