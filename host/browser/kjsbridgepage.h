#pragma once
// The page behind KxJsapiBrowserWidget: it injects the bridge script, answers its
// synchronous calls (carried by prompt() under a per-page token) and calls page
// functions back. Each main-frame document gets a new serial; callbacks carry it, so
// an answer meant for one document never reaches the next.

#include "kjsstringcallback.h"
#include "kpagedialogs.h"
#include "kpageloadfailures.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QStringView>
#include <QWebEnginePage>
#include <vector>

class KxJsapiBrowserWidget;
class KJsExtentionTemplate;
class KLocalAccessPolicy;
struct KJsBinding;

class KJsBridgePage : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY(KJsBridgePage)

public:
    KJsBridgePage(KxJsapiBrowserWidget* widget, QObject* parent = nullptr);
    ~KJsBridgePage() override;

    // The current main-frame document (0 before the first one).
    quint64 documentSerial() const { return m_serial; }
    // Inside a page call (a modal dialog may be running in it).
    bool inCall() const { return m_callDepth > 0; }
    // Deletes the page now, or as soon as the page call or page dialog it is in has returned.
    void destroyWhenIdle();

    // Calls the page function `id` of document `doc` with these wire values; nothing
    // when that document is no longer shown.
    void dispatchCallback(quint64 doc, qint64 id, const QJsonArray& args);
    // The same call when every argument is a text: written straight into the script
    // that makes the call, so an answer of megabytes is not turned into wire values and
    // JSON first. False, and nothing sent, when the arguments do not allow it.
    bool dispatchCallbackTexts(quint64 doc, qint64 id, const VARIANT* args, int count);
    // The same call with one large text, kept as it is (IKJsStringCallback) until the page
    // takes it. False, and nothing sent, when it is small or cannot go the large texts'
    // way: the caller then sends it as a VT_BSTR.
    bool dispatchLargeText(quint64 doc, qint64 id, const QString& text);
    // A warning on the current document's console (through the bridge, so the page's
    // own console changes cannot hide it); during a page call it comes with the reply.
    void reportToConsole(const QString& text);
    // The host let go of a page function.
    void dropCallback(quint64 doc, qint64 id);

    // bindObject of a template: records the pair in a live context.
    static HRESULT bindObject(KJsContextHandle context, KJsExtentionTemplate* tpl,
                              IJSExtentionObjectHandler* object);

    // What this page's documents may reach on disk and on the network.
    KLocalAccessPolicy* localAccessPolicy() const { return m_localAccess; }

    // The bridge pages alive in the process, the newest last (the script runner's
    // expect-eval asks the newest).
    static QVector<KJsBridgePage*> pages();

    // Live objects of the bridge in the process, for leak checks.
    static int liveCallbackCount();
    static int liveContextCount();

protected:
    // The page's own dialogs: window-modal, and stoppable from the second in a row.
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    // Every message and uncaught error goes to the process's page console.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    void applyLocalAccessRules();
    QString handleHello(const QUrl& origin, const QString& href);
    QString handleCall(const QUrl& origin, const QStringRef& header, const QString& payload);
    QString handleTake(const QUrl& origin, const QStringRef& header);
    // A resource of the document failed to load: the console line that says why.
    QString handleFailed(const QUrl& origin, const QStringRef& header, const QString& payload);
    // Calls the bound object; the reply carries its result and what was answered or
    // noted for the page meanwhile.
    QString invokeBinding(const KJsBinding& binding, int methodId, std::vector<VARIANT>& args,
                          quint64 doc);
    bool dispatchParkedTexts(quint64 doc, qint64 id, const VARIANT* args, int count);
    // Parks texts for the page to take; kept, when given, is the one text's own QString,
    // parked as it is instead of a copy.
    void dispatchParked(quint64 doc, qint64 id, const QVector<QStringView>& texts,
                        const QString* kept = nullptr);
    void appendDispatchOpening(QString& code, quint64 doc, qint64 id) const;
    void releaseContext();

    QPointer<KxJsapiBrowserWidget> m_widget;
    KLocalAccessPolicy* m_localAccess = nullptr;
    QString m_token;
    QString m_dispatcher;
    quint64 m_serial = 0;
    KJsScriptContext* m_context = nullptr;
    int m_callDepth = 0;
    int m_dialogDepth = 0; // the page's own dialogs open (each runs an event loop)
    // Callbacks called while the page waits in a call: they go back with the call's
    // reply (and run right after it returns) instead of one message each.
    QJsonArray m_answersDuringCall;
    // Console warnings made during the call in progress, sent with its reply.
    QJsonArray m_notesDuringCall;
    bool m_destroyWhenIdle = false;
    // Large callback texts of the current document, each waiting for the script that
    // dispatches it to take it, under a key only that script holds; taken in parts, from
    // the offset taken so far.
    struct ParkedText {
        QString text;
        int taken = 0;
    };
    QHash<QString, ParkedText> m_parked;
    KPageLoadFailures m_loadFailures;
    KPageDialogs m_dialogs{this};

    // Runs a dialog of the page as a call: the page is not deleted while it is open.
    bool runDialog(KPageDialogs::Kind kind, const QUrl& origin, const QString& msg, QString* text,
                   bool* gone);
};
