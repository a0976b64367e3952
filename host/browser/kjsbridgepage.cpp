#include "kjsbridgepage.h"

#include "kbrowserprofile.h"
#include "kjsbridgeobjects.h"
#include "kjsextensionfactory.h"
#include "kjsscripttext.h"
#include "kjsvariant.h"
#include "klocalaccesspolicy.h"
#include "klocalpackagescheme.h"
#include "kpageconsole.h"
#include "kxjsapibrowserwidget.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <vector>

static void initBridgeResources()
{
    Q_INIT_RESOURCE(jsapiservice);
}

namespace
{

// The most text the arguments of one call may have, as the bridge script counts it.
constexpr int kMaxArgumentText = 1 << 20;

// The most characters one take of a parked text carries.
constexpr int kTakenPart = 2 * 1024 * 1024;

QString bridgeSource()
{
    static const QString source = [] {
        initBridgeResources();
        QFile f(QStringLiteral(":/jsapiservice/kjsbridge.js"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }();
    return source;
}

} // namespace

struct KJsBinding {
    KJsExtentionTemplate* tpl = nullptr;
    IJSExtentionObjectHandler* object = nullptr;
    QString name;
};

// One main-frame document's script context: the objects bound into it. Each binding
// holds a reference on its template and its object handler.
struct KJsScriptContext {
    KJsBridgePage* page = nullptr;
    quint64 doc = 0;
    QUrl origin;
    QVector<KJsBinding> bindings;

    ~KJsScriptContext()
    {
        for (const KJsBinding& b : qAsConst(bindings)) {
            b.object->Release();
            b.tpl->Release();
        }
    }
};

namespace
{
QSet<KJsScriptContext*>& liveContexts()
{
    static QSet<KJsScriptContext*> set;
    return set;
}
QVector<KJsBridgePage*>& livePages()
{
    static QVector<KJsBridgePage*> pages;
    return pages;
}
} // namespace

QVector<KJsBridgePage*> KJsBridgePage::pages()
{
    return livePages();
}

KJsBridgePage::KJsBridgePage(KxJsapiBrowserWidget* widget, QObject* parent)
    : QWebEnginePage(KBrowserProfile::profile(), parent), m_widget(widget),
      m_token(kjs::randomHex(16)),
      m_dispatcher(QStringLiteral("__kjsDispatch_") + kjs::randomHex(8))
{
    QWebEngineScript script;
    script.setName(QStringLiteral("kjsbridge"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    // Sub-frames never see the bridge (nor its token).
    script.setRunsOnSubFrames(false);
    script.setSourceCode(bridgeSource() +
                         QStringLiteral("('%1', '%2');").arg(m_token, m_dispatcher));
    scripts().insert(script);
    applyLocalAccessRules();
    livePages().append(this);
}

void KJsBridgePage::applyLocalAccessRules()
{
    // The engine's own local-file rules are the first line; the policy confines what is
    // left (subresources, frames, navigations) to the document's folder.
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    scripts().insert(KLocalAccessPolicy::offlineScript());
    m_localAccess = new KLocalAccessPolicy(this);
    setUrlRequestInterceptor(m_localAccess);
    connect(m_localAccess, &KLocalAccessPolicy::refused, this,
            [this](const QUrl& url, const QString& why) { m_loadFailures.refused(url, why); });
    KLocalPackageScheme::installInto(profile());
}

KJsBridgePage::~KJsBridgePage()
{
    livePages().removeOne(this);
    releaseContext();
}

void KJsBridgePage::destroyWhenIdle()
{
    m_widget = nullptr;
    if (m_callDepth > 0 || m_dialogDepth > 0)
        m_destroyWhenIdle = true;
    else
        delete this;
}

int KJsBridgePage::liveCallbackCount()
{
    return KJsCallback::liveCount();
}
int KJsBridgePage::liveContextCount()
{
    return liveContexts().size();
}

void KJsBridgePage::releaseContext()
{
    KJsScriptContext* ctx = m_context;
    m_context = nullptr;
    m_parked.clear(); // the document that would take them has gone
    if (ctx) {
        liveContexts().remove(ctx);
        delete ctx; // releases the extension's objects: their code may run here
    }
}

HRESULT KJsBridgePage::bindObject(KJsContextHandle context, KJsExtentionTemplate* tpl,
                                  IJSExtentionObjectHandler* object)
{
    // A handle from a document that has gone is refused, not dereferenced.
    if (!liveContexts().contains(context))
        return E_INVALIDARG;
    tpl->AddRef();
    object->AddRef();
    KJsBinding b;
    b.tpl = tpl;
    b.object = object;
    context->bindings.append(b);
    return S_OK;
}

bool KJsBridgePage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                     const QString& defaultValue, QString* result)
{
    if (!msg.startsWith(m_token) || msg.size() <= m_token.size() ||
        msg.at(m_token.size()) != u':') {
        QString text = defaultValue;
        bool gone = false;
        const bool ok = runDialog(KPageDialogs::Kind::Prompt, securityOrigin, msg, &text, &gone);
        if (ok && !gone && result)
            *result = text;
        return ok && !gone;
    }
    const QStringRef header = msg.midRef(m_token.size() + 1);
    QPointer<KJsBridgePage> guard(this);
    ++m_callDepth;
    QString reply;
    if (header == QLatin1String("hello"))
        reply = handleHello(securityOrigin, defaultValue);
    else if (header.startsWith(QLatin1String("call:")))
        reply = handleCall(securityOrigin, header.mid(5), defaultValue);
    else if (header.startsWith(QLatin1String("take:")))
        reply = handleTake(securityOrigin, header.mid(5));
    else if (header.startsWith(QLatin1String("failed:")))
        reply = handleFailed(securityOrigin, header.mid(7), defaultValue);
    if (!guard)
        return false;
    --m_callDepth;
    *result = reply;
    if (m_destroyWhenIdle && m_callDepth == 0 && m_dialogDepth == 0)
        deleteLater();
    return true;
}

void KJsBridgePage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    bool gone = false;
    runDialog(KPageDialogs::Kind::Alert, securityOrigin, msg, nullptr, &gone);
}

bool KJsBridgePage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    bool gone = false;
    const bool ok = runDialog(KPageDialogs::Kind::Confirm, securityOrigin, msg, nullptr, &gone);
    return ok && !gone;
}

bool KJsBridgePage::runDialog(KPageDialogs::Kind kind, const QUrl& origin, const QString& msg,
                              QString* text, bool* gone)
{
    const bool wasStopped = m_dialogs.stopped();
    QPointer<KJsBridgePage> guard(this);
    ++m_dialogDepth;
    const bool ok = m_dialogs.run(kind, origin, msg, text);
    if (!guard) {
        *gone = true;
        return false;
    }
    --m_dialogDepth;
    if (!wasStopped && m_dialogs.stopped())
        reportToConsole(KPageDialogs::stoppedNote());
    if (m_destroyWhenIdle && m_callDepth == 0 && m_dialogDepth == 0)
        deleteLater();
    return ok;
}

void KJsBridgePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                             const QString& message, int lineNumber,
                                             const QString& sourceID)
{
    KPageConsole* console = KPageConsole::instance();
    console->report(url(), level, message, lineNumber, sourceID);
    // Printed by the console already; otherwise the engine's own "js" log category.
    if (!console->printing())
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

QString KJsBridgePage::handleHello(const QUrl& origin, const QString& href)
{
    // A new main-frame document: whatever the previous one had is gone with it. The
    // serial moves first, so what the old document's objects let go of as they are
    // released is not sent to the new one.
    const quint64 doc = ++m_serial;
    releaseContext();
    m_loadFailures.newDocument();
    m_dialogs.newDocument();
    auto* ctx = new KJsScriptContext;
    ctx->page = this;
    ctx->doc = doc;
    ctx->origin = origin;
    m_context = ctx;
    liveContexts().insert(ctx);

    const QUrl url(href);
    KxJsFrameInfo frame;
    frame.mainFrame = true;
    frame.securityOrigin = origin;
    bool wanted = false;
    QString name;
    // What the hooks say on the console goes with the reply.
    const QJsonArray outerNotes = m_notesDuringCall;
    m_notesDuringCall = QJsonArray();
    if (m_widget)
        m_widget->onJsObjectWanted(frame, url, wanted);
    if (wanted && m_widget && m_context == ctx)
        m_widget->onJsObjectCreate(&frame, name, ctx);
    const QJsonArray notes = m_notesDuringCall;
    m_notesDuringCall = outerNotes;
    if (m_context != ctx)
        return QString(); // the hook navigated or tore down the page

    QJsonArray objects;
    if (!name.isEmpty()) {
        for (KJsBinding& b : ctx->bindings) {
            b.name = name;
            QJsonArray methods;
            for (const KJsMethodDecl& m : b.tpl->methods())
                methods.append(QJsonArray{m.name, m.id, m.paramKinds.size()});
            objects.append(
                QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("methods"), methods}});
        }
    }
    if (m_widget)
        emit m_widget->jsContextReady(url, !objects.isEmpty());
    // Every document gets the bridge's dispatcher, objects or not: the host's notes on
    // its console (a load that failed) reach it the same way.
    QJsonObject info{{QStringLiteral("doc"), double(ctx->doc)},
                     {QStringLiteral("objects"), objects}};
    if (!notes.isEmpty())
        info.insert(QStringLiteral("w"), notes);
    return QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact));
}

QString KJsBridgePage::handleCall(const QUrl& origin, const QStringRef& header,
                                  const QString& payload)
{
    // header: "<doc>:<object>:<method>"
    const QVector<QStringRef> parts = header.split(u':');
    if (parts.size() != 3 || !m_context)
        return QString();
    bool ok1 = false, ok2 = false, ok3 = false;
    const quint64 doc = parts[0].toULongLong(&ok1);
    const int objectIndex = parts[1].toInt(&ok2);
    const int methodId = parts[2].toInt(&ok3);
    KJsScriptContext* ctx = m_context;
    // Only the document the objects were given to may call them.
    if (!ok1 || !ok2 || !ok3 || doc != ctx->doc || origin != ctx->origin || objectIndex < 0 ||
        objectIndex >= ctx->bindings.size())
        return QString();
    const KJsBinding binding = ctx->bindings.at(objectIndex);
    const KJsMethodDecl* declared = nullptr;
    for (const KJsMethodDecl& m : binding.tpl->methods())
        if (m.id == methodId)
            declared = &m;
    if (!declared)
        return QString();

    // The bridge keeps to the limit; anything else sent under the token is refused
    // before a byte of it is decoded. A method without parameters decodes nothing.
    const int paramCount = declared->paramKinds.size();
    if (paramCount > 0 && payload.size() > kMaxArgumentText) {
        const QJsonArray note{
            QStringLiteral("%1: the call was dropped: its arguments are larger than %2 "
                           "characters of text in all")
                .arg(declared->name)
                .arg(kMaxArgumentText)};
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("w"), note}}).toJson(QJsonDocument::Compact));
    }
    QJsonArray list;
    if (paramCount > 0) {
        QJsonParseError error{};
        const QJsonDocument wire = QJsonDocument::fromJson(payload.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !wire.isArray())
            return QString();
        list = wire.array();
    }
    std::vector<VARIANT> args(size_t(qMin(list.size(), paramCount)));
    const kjs::CallbackMaker makeCallback = [this, doc](qint64 id) -> IUnknown* {
        return new KJsCallback(this, doc, id);
    };
    bool wellFormed = true;
    for (int i = 0; i < int(args.size()); ++i)
        wellFormed = kjs::variantFromWire(list.at(i), &args[size_t(i)], makeCallback) && wellFormed;

    const QString reply = wellFormed ? invokeBinding(binding, methodId, args, doc) : QString();
    for (VARIANT& v : args)
        VariantClear(&v); // may drop callbacks: that reaches the page after this reply
    return reply;
}

QString KJsBridgePage::invokeBinding(const KJsBinding& binding, int methodId,
                                     std::vector<VARIANT>& args, quint64 doc)
{
    // Answers and notes of an outer call (a dialog ran this one) wait for their own reply.
    QJsonObject reply;
    const QJsonArray outerAnswers = m_answersDuringCall;
    const QJsonArray outerNotes = m_notesDuringCall;
    m_answersDuringCall = QJsonArray();
    m_notesDuringCall = QJsonArray();
    KJsArgumentList arguments(args);
    KJsResultSink sink;
    IJSExtentionObjectHandler* object = binding.object;
    binding.tpl->AddRef();
    object->AddRef(); // the call may end the document and release the binding
    object->invoke(nullptr, methodId, nullptr, &arguments, &sink, nullptr);
    object->Release();
    binding.tpl->Release();
    if (sink.value().vt != VT_EMPTY)
        reply.insert(QStringLiteral("r"), kjs::wireFromVariant(sink.value()));
    if (m_serial == doc && !m_answersDuringCall.isEmpty())
        reply.insert(QStringLiteral("q"), m_answersDuringCall);
    if (m_serial == doc && !m_notesDuringCall.isEmpty())
        reply.insert(QStringLiteral("w"), m_notesDuringCall);
    m_answersDuringCall = outerAnswers;
    m_notesDuringCall = outerNotes;
    if (reply.isEmpty())
        return QString();
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

QString KJsBridgePage::handleTake(const QUrl& origin, const QStringRef& header)
{
    // header: "<doc>:<key>"; a text goes once, to the document it was dispatched to.
    const int colon = header.indexOf(u':');
    if (colon < 0 || !m_context)
        return QString();
    bool ok = false;
    const quint64 doc = header.left(colon).toULongLong(&ok);
    if (!ok || doc != m_context->doc || origin != m_context->origin)
        return QString();
    const auto parked = m_parked.find(header.mid(colon + 1).toString());
    if (parked == m_parked.end())
        return QString();
    // One part at a time: the engine copies a reply twice on its way (a 10 MB answer is
    // 20 MB of UTF-16), so the host's peak grows by two parts instead of twice the text.
    // A part never ends between the halves of a surrogate pair.
    const QString& text = parked->text;
    int end = text.size() - parked->taken > kTakenPart ? parked->taken + kTakenPart : text.size();
    if (end < text.size() && QChar::isHighSurrogate(text.at(end - 1).unicode()))
        --end;
    const QString part = parked->taken == 0 && end == text.size()
                             ? text
                             : text.mid(parked->taken, end - parked->taken);
    parked->taken = end;
    if (end == text.size())
        m_parked.erase(parked);
    return part;
}

QString KJsBridgePage::handleFailed(const QUrl& origin, const QStringRef& header,
                                    const QString& payload)
{
    // header: "<doc>"; payload: "<element>\n<0|1: a server answered>\n<address>".
    bool ok = false;
    const quint64 doc = header.toULongLong(&ok);
    if (!ok || !m_context || doc != m_context->doc || origin != m_context->origin)
        return QString();
    const QVector<QStringRef> parts = payload.splitRef(u'\n');
    if (parts.size() != 3 || parts[0].size() > 32)
        return QString();
    const QUrl url(parts[2].toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() == QLatin1String("data"))
        return QString();
    // A local document's content policy refuses network addresses before any request.
    if (KLocalAccessPolicy::isLocalScheme(origin.scheme().toLower()) &&
        KLocalAccessPolicy::isNetworkUrl(url))
        m_loadFailures.refused(url, KLocalAccessPolicy::networkRefusal());
    return m_loadFailures.lineFor(parts[0].toString().toLower(), parts[1] == QLatin1String("1"),
                                  url, m_context->origin);
}
