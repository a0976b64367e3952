#pragma once
// The host's application object. KCoreApplication (translators), KApplication (plug-in
// registry, skin, icons, main windows) and KxApplication (documents, the current main
// window, the core-application interface) all are the one QApplication of the process.
// The static accessors work on that object and answer null/false/empty when the
// process's application is not one of ours.

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <functional>

#include "ikcoreapplication.h"

namespace krt
{
class KAppTranslators;
}
namespace kacctoutsdk
{
class KAccountSdkProxy;
}
class KDomainMgr;
class KAccountService;
class KAppSkin;
class KMainWindow;
class KxMainWindow;
class KCoreDocument;
struct IKCoreDocument;
struct IKJsExtentionFactory;

class KCoreApplication : public QApplication
{
    Q_OBJECT
public:
    KCoreApplication(int& argc, char** argv);
    ~KCoreApplication() override;

    static KCoreApplication* instance();
    static krt::KAppTranslators* translator();
    // The host's account service and table of service origins; null when the
    // process's application is not the host's.
    static kacctoutsdk::KAccountSdkProxy* getAccountSDK();
    static KDomainMgr* getDomainMgr();

private:
    Q_DISABLE_COPY(KCoreApplication)
    krt::KAppTranslators* m_translators;
};

class KApplication : public KCoreApplication
{
    Q_OBJECT
public:
    KApplication(int& argc, char** argv);
    ~KApplication() override;

    static KApplication* instance();

    // Plug-in objects by name; the host invokes their slots by name. Registering a
    // name again replaces the earlier object. The registry does not own them.
    static bool registerPluginInstanceObject(const QString& name, QObject* object);
    static bool unRegisterPluginInstanceObject(const QString& name);
    static QObject* pluginInstanceObject(const QString& name);
    static QStringList pluginInstanceNames();

    static KAppSkin* skin();
    // An icon from the resources: ":/icons_svg/16x16/<name>.svg" and the 24x24 one
    // (and .png forms); a null icon when none exists.
    static QIcon loadIcon(const QString& name);

    // Every main window, in creation order.
    static QList<KMainWindow*> getMainWindows();

signals:
    void mainWindowAdded(KxMainWindow* mainWnd);
    void pluginInstanceObjectRegistered(const QString& name);

protected:
    // The main windows call these from their constructors and destructors.
    friend class KMainWindow;
    friend class KxMainWindow;
    void addMainWindow(KMainWindow* window);
    void removeMainWindow(KMainWindow* window);
    void announceMainWindow(KxMainWindow* window);

private:
    void onSkinChanged();
    Q_DISABLE_COPY(KApplication)
    KAppSkin* m_skin;
    QHash<QString, QPointer<QObject>> m_plugins;
    QHash<QString, QIcon> m_icons;
    QList<KMainWindow*> m_mainWindows;
};

class KxApplication : public KApplication, public IKCoreApplication
{
    Q_OBJECT
public:
    KxApplication(int& argc, char** argv);
    ~KxApplication() override;

    static KxApplication* instance();

    // The main window the user works in (the last activated one).
    static KxMainWindow* currentMainWindow();
    static void setCurrentMainWindow(KxMainWindow* window);
    // The core-application interface of the application object.
    static IKCoreApplication* coreApplication();
    static void setJsExtentionFactory(IKJsExtentionFactory* factory);
    // How the program shows an http(s) address itself (sheetapp: a browser window);
    // true when it did. Without one, openUrl answers E_FAIL.
    using UrlOpener = std::function<bool(const QUrl& url)>;
    static void setUrlOpener(UrlOpener opener);
    // The signed-in user and the host's login, made on first use (kaccountservice.cpp).
    virtual KAccountService* accountService();

    // IKCoreApplication
    IKCoreDocument* getActiveDocument() override;
    IKJsExtentionFactory* getJsExtentionFactory(int kind) override;
    HRESULT openUrl(const QString& url, int flags) override;

    // Workbooks. openWorkbook opens path into window (the current main window when
    // null); null and a reported message when it cannot be read.
    KCoreDocument* openWorkbook(const QString& path, KxMainWindow* window = nullptr,
                                QString* error = nullptr);
    // Adds an already made document (one reference taken over) to window.
    void addWorkbook(KCoreDocument* document, KxMainWindow* window = nullptr);
    // Sends the close notification to the document's filters, then releases it.
    void closeWorkbook(IKCoreDocument* document);
    QList<KCoreDocument*> workbooks() const { return m_workbooks; }
    // By file name ("budget.xlsx"), exact first, then ignoring case.
    KCoreDocument* findWorkbook(const QString& fileName) const;
    // Shows the document's sub-window and activates its main window.
    bool activateWorkbook(IKCoreDocument* document);
    // Moves the document into target (a new main window when null and there is
    // only one window, else the next window after its own).
    KxMainWindow* moveWorkbook(IKCoreDocument* document, KxMainWindow* target = nullptr);
    KxMainWindow* mainWindowOf(IKCoreDocument* document) const;
    // A new main window, shown unless show is false (the caller shows it later).
    KxMainWindow* createMainWindow(bool show = true);

    // Command states: the coalesced refresh runs on the next turn of the event loop;
    // Now runs it at once. Both call update() on every command of every window.
    void requestCommandRefresh();
    void refreshCommandStatesNow();
    int commandRefreshCount() const { return m_refreshCount; }

    // Problems shown to the user: always on stderr, in a message box when interactive.
    void reportProblem(const QString& message);
    void setInteractive(bool interactive) { m_interactive = interactive; }
    bool isInteractive() const { return m_interactive; }
    // Whether the window that gets the keyboard focus becomes the current main window
    // (the default). Scripted runs turn it off: there only their own steps switch
    // windows, not focus events that a window manager delivers late.
    void setFollowFocus(bool follow) { m_followFocus = follow; }
    bool followsFocus() const { return m_followFocus; }

signals:
    // A document became the active one; key: its address in base 10.
    void documentActivated(const QString& key);
    void workbookOpened(IKCoreDocument* document);
    void workbookClosed(IKCoreDocument* document);

private:
    friend class KxMainWindow;
    void onWindowActiveDocumentChanged(KxMainWindow* window);
    void onFocusWindowChanged();
    // Emits documentActivated for the active document when it changed (or always).
    void emitActivated(bool always);

    Q_DISABLE_COPY(KxApplication)
    QPointer<KxMainWindow> m_current;
    QList<KCoreDocument*> m_workbooks;
    IKJsExtentionFactory* m_jsFactory = nullptr;
    UrlOpener m_urlOpener;
    IKCoreDocument* m_lastActivated = nullptr;
    bool m_refreshPending = false;
    bool m_interactive = false;
    bool m_followFocus = true;
    int m_refreshCount = 0;
};
