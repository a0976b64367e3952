#pragma once
// A widget that embeds a web browser and lets a subclass put a script object into the
// pages it shows. The subclass decides per document (the wish hook, given the frame and
// its address) and registers its object into the document's script context (the
// script-object hook). Only main-frame documents are offered an object.

#include "kjsextension.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QWebEngineView;
class QWebEnginePage;
class KJsBridgePage;

// The frame a document is shown in.
struct KxJsFrameInfo {
    bool mainFrame = true;
    // The document's origin as the browser engine reports it ("file:///" for local files).
    QUrl securityOrigin;
};

class KxJsapiBrowserWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KxJsapiBrowserWidget)

public:
    explicit KxJsapiBrowserWidget(QWidget* parent = nullptr);
    ~KxJsapiBrowserWidget() override;

    // Call before the application object exists: shared GL contexts for the engine, and
    // Chromium's sandbox off when running as root (it refuses to start otherwise).
    static void prepareApplication();

    // An address or a local path; loaded at once when the browser exists.
    void setUrl(const QString& url);
    // The address last given to setUrl (not where the page navigated since), as it is
    // loaded: a local file's as "sheetapp-local://<id>/<name>" (KLocalPackageScheme).
    QUrl url() const { return m_url; }
    // Makes the embedded browser exist and start loading the address (also done when
    // the widget is first shown with an address). A widget its owner does not place
    // (no layout, never moved, sized or hidden) by the next turn of the event loop
    // becomes a window of its own at a usable size over its parent's window, once
    // that window is on screen. Closing that window, or the page's window.close(),
    // deletes the widget.
    void ensureBrowserCreated();

    QWebEngineView* browserView() const { return m_view; }
    QWebEnginePage* page() const;

    // A warning on the console of the document shown (nothing before the first one).
    void reportToConsole(const QString& text);

    // An address or path as the browser loads it: a local path becomes a file: URL.
    static QUrl toUrl(const QString& text);

    // What a page is called where people and screen readers see it (a window's title, the
    // page's accessible name): its title; while it has none (the engine then answers
    // its address), its address without query, fragment or user information, which
    // may carry ids and codes.
    static QString pageName(const QString& title, const QUrl& url);

signals:
    void browserCreated();
    void loadFinished(bool ok);
    // A document's script context was offered; installed is false when it got no object.
    void jsContextReady(const QUrl& url, bool installed);

protected:
    virtual void onBrowserCreated();
    virtual void onLoadFinish(bool ok);
    virtual void onLoadError(const QUrl& url);
    // A document's script context is ready: name the object and register it into context.
    virtual void onJsObjectCreate(const KxJsFrameInfo* frame, QString& objectName,
                                  KJsContextHandle context);
    // Whether this document (frame and address) gets the object; the default is no.
    virtual void onJsObjectWanted(const KxJsFrameInfo& frame, const QUrl& url, bool& wanted);
    virtual void onRenderProcessTerminated(int status, int exitCode);
    virtual void onBrowserClose();
    virtual bool onWindowProc(void* message, long* result);

    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class KJsBridgePage;
    void loadGivenUrl();
    void placeIfUnplaced();
    void showAsOwnWindow();
    // Names the page after its title: its view for screen readers, and the window when
    // the widget is one of its own.
    void namePage();

    QUrl m_url;
    QWebEngineView* m_view = nullptr; // a child, deleted first in the destructor
    QPointer<KJsBridgePage> m_page;
    // The window an unplaced widget waits for before it shows itself.
    QPointer<QWidget> m_anchor;
    bool m_showAsOwnWindow = false;
    // Shown by the host as a window of its own (nobody placed it).
    bool m_hostWindow = false;
};
