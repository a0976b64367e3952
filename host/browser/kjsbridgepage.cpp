#include "kjsbridgepage.h"

#include "kjsextensionfactory.h"
#include "kjsvariant.h"
#include "klocalaccesspolicy.h"
#include "klocalpackagescheme.h"
#include "kpageconsole.h"
#include "kxjsapibrowserwidget.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

static void initBridgeResources()
{
    Q_INIT_RESOURCE(jsapiservice);
}

namespace
{

std::atomic<int> g_liveCallbacks{0};

// The most text the arguments of one call may have, as the bridge script counts it.
constexpr int kMaxArgumentText = 1 << 20;

// Callback texts of at least this many characters in all are not written into the
// dispatching script: the page takes them through the prompt channel. A script string
// of megabytes costs the engine more to scan and compile than the text costs to cross.
constexpr qsizetype kParkedText = 64 * 1024;
// The most characters one take of a parked text carries.
constexpr int kTakenPart = 2 * 1024 * 1024;

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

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

// A page function handed to an extension as a VT_UNKNOWN argument.
class KJsCallback final : public IKJsStringCallback
{
public:
    KJsCallback(KJsBridgePage* page, quint64 doc, qint64 id) : m_page(page), m_doc(doc), m_id(id)
    {
        ++g_liveCallbacks;
    }
    KJsCallback(const KJsCallback&) = delete;
    KJsCallback& operator=(const KJsCallback&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IKJsCallback || riid == IID_IKJsStringCallback) {
            *ppv = static_cast<IKJsStringCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG n = --m_refs;
        if (n == 0) {
            if (m_page)
                m_page->dropCallback(m_doc, m_id);
            delete this;
        }
        return n;
    }
    HRESULT call(VARIANT* args, int count) override
    {
        if (count < 0 || (count > 0 && !args))
            return E_INVALIDARG;
        if (!m_page || m_page->documentSerial() != m_doc)
            return S_FALSE; // its document has gone
        if (m_page->dispatchCallbackTexts(m_doc, m_id, args, count))
            return S_OK;
        QJsonArray wire;
        for (int i = 0; i < count; ++i)
            wire.append(kjs::wireFromVariant(args[i]));
        m_page->dispatchCallback(m_doc, m_id, wire);
        return S_OK;
    }
    HRESULT callWithString(const QString& text) override
    {
        if (!m_page || m_page->documentSerial() != m_doc)
            return S_FALSE;
        if (m_page->dispatchLargeText(m_doc, m_id, text))
            return S_OK;
        // Small, or not for the large texts' way: it goes as any other text.
        VARIANT arg;
        VariantInit(&arg);
        arg.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.constData()),
                                        uint32_t(text.size()));
        if (!arg.bstrVal)
            return E_OUTOFMEMORY;
        arg.vt = VT_BSTR;
        const HRESULT hr = call(&arg, 1);
        VariantClear(&arg);
        return hr;
    }

private:
    ~KJsCallback() { --g_liveCallbacks; }

    std::atomic<ULONG> m_refs{1};
    QPointer<KJsBridgePage> m_page;
    quint64 m_doc;
    qint64 m_id;
};

class KJsArgumentList final : public IKJsArgumentList
{
public:
    explicit KJsArgumentList(std::vector<VARIANT>& values) : m_values(values) {}
    int count() const override { return int(m_values.size()); }
    VARIANT* at(int index) const override
    {
        if (index < 0 || index >= count())
            return nullptr;
        return &m_values[size_t(index)];
    }

private:
    std::vector<VARIANT>& m_values;
};

class KJsResultSink final : public IKJsResultSink
{
public:
    KJsResultSink() { VariantInit(&m_value); }
    ~KJsResultSink() { VariantClear(&m_value); }
    void setResult(VARIANT* value) override
    {
        if (value)
            VariantCopy(&m_value, value);
    }
    const VARIANT& value() const { return m_value; }

private:
    VARIANT m_value;
};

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
} // namespace

KJsBridgePage::KJsBridgePage(KxJsapiBrowserWidget* widget, QObject* parent)
    : QWebEnginePage(parent), m_widget(widget), m_token(randomHex(16)),
      m_dispatcher(QStringLiteral("__kjsDispatch_") + randomHex(8))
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
}

void KJsBridgePage::applyLocalAccessRules()
{
    // The engine's own local-file rules are the first line; the policy confines what is
    // left (subresources, frames, navigations) to the document's folder.
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_localAccess = new KLocalAccessPolicy(this);
    setUrlRequestInterceptor(m_localAccess);
    KLocalPackageScheme::installInto(profile());
}

KJsBridgePage::~KJsBridgePage()
{
    releaseContext();
}

void KJsBridgePage::destroyWhenIdle()
{
    m_widget = nullptr;
    if (m_callDepth > 0)
        m_destroyWhenIdle = true;
    else
        delete this;
}

int KJsBridgePage::liveCallbackCount()
{
    return g_liveCallbacks;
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
    if (!msg.startsWith(m_token) || msg.size() <= m_token.size() || msg.at(m_token.size()) != u':')
        return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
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
    if (!guard)
        return false;
    --m_callDepth;
    *result = reply;
    if (m_destroyWhenIdle && m_callDepth == 0)
        deleteLater();
    return true;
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
    // A new main-frame document: whatever the previous one had is gone with it.
    releaseContext();
    auto* ctx = new KJsScriptContext;
    ctx->page = this;
    ctx->doc = ++m_serial;
    ctx->origin = origin;
    m_context = ctx;
    liveContexts().insert(ctx);

    const QUrl url(href);
    KxJsFrameInfo frame;
    frame.mainFrame = true;
    frame.securityOrigin = origin;
    bool wanted = false;
    QString name;
    if (m_widget)
        m_widget->onJsObjectWanted(frame, url, wanted);
    if (wanted && m_widget && m_context == ctx)
        m_widget->onJsObjectCreate(&frame, name, ctx);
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
    if (objects.isEmpty())
        return QString();
    QJsonObject info{{QStringLiteral("doc"), double(ctx->doc)},
                     {QStringLiteral("objects"), objects}};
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

    QJsonObject reply;
    const QJsonArray outerAnswers = m_answersDuringCall;
    const QJsonArray outerNotes = m_notesDuringCall;
    m_answersDuringCall = QJsonArray();
    m_notesDuringCall = QJsonArray();
    if (wellFormed) {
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
    }
    for (VARIANT& v : args)
        VariantClear(&v); // may drop callbacks: that reaches the page after this reply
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

void KJsBridgePage::dispatchCallback(quint64 doc, qint64 id, const QJsonArray& args)
{
    if (doc != m_serial)
        return;
    if (m_callDepth > 0) {
        m_answersDuringCall.append(QJsonArray{double(id), args});
        return;
    }
    const QByteArray json = QJsonDocument(args).toJson(QJsonDocument::Compact);
    QString code;
    code.reserve(m_dispatcher.size() + json.size() + 48);
    appendDispatchOpening(code, doc, id);
    code += QString::fromUtf8(json);
    code += u')';
    runJavaScript(code, QWebEngineScript::MainWorld);
}

namespace
{

// True when text holds a surrogate without its other half.
bool hasLoneSurrogate(const char16_t* text, int n)
{
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0xd800 || c >= 0xe000)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1]))
            ++i;
        else
            return true;
    }
    return false;
}

// True when the prompt channel carries text as it is: no NUL (the engine reads the reply
// up to its first) and no surrogate without its other half (such text goes the JSON way,
// as it always did). Most texts have no surrogate at all: a first pass, four characters
// to a 64-bit word, says so for them at a third of the exact scan's time.
bool promptCarries(QStringView text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype n = text.size();
    // A lane of x is zero exactly when (x - 1) borrows into its top bit while x's is clear.
    constexpr quint64 ones = 0x0001000100010001ull, tops = 0x8000800080008000ull;
    constexpr quint64 surrogateMask = 0xf800f800f800f800ull, surrogates = 0xd800d800d800d800ull;
    quint64 nul = 0, surrogate = 0;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 word;
        std::memcpy(&word, units + i, sizeof word);
        nul |= (word - ones) & ~word & tops;
        const quint64 s = (word & surrogateMask) ^ surrogates;
        surrogate |= (s - ones) & ~s & tops;
    }
    bool anyNul = nul != 0, anySurrogate = surrogate != 0;
    for (; i < n; ++i) {
        anyNul = anyNul || units[i] == 0;
        anySurrogate = anySurrogate || (units[i] & 0xf800) == 0xd800;
    }
    return !anyNul && !(anySurrogate && hasLoneSurrogate(units, int(n)));
}

// text as the inside of a single-quoted script string; false (code then unfinished) when
// text holds a surrogate without its other half: such text goes the JSON way, which
// replaces it as it always did. Single quotes, as an answer's JSON text has double
// quotes by the thousand and single ones seldom: the plain runs stay long, for this
// loop and for the engine's scanner alike.
bool appendScriptString(QString& code, const char16_t* text, int n)
{
    static const char hex[] = "0123456789abcdef";
    int plain = 0; // start of the run not yet copied
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c >= 0x20 && c < 0x7f && c != u'\'' && c != u'\\')
            continue;
        if ((c >= 0x7f && c < 0xd800 && c != 0x2028 && c != 0x2029) || c >= 0xe000)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1])) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c))
            return false;
        code.append(reinterpret_cast<const QChar*>(text + plain), i - plain);
        plain = i + 1;
        if (c == u'\'' || c == u'\\') {
            code += u'\\';
            code += QChar(c);
        } else {
            const char16_t escape[] = {u'\\',
                                       u'u',
                                       QChar::fromLatin1(hex[c >> 12]).unicode(),
                                       QChar::fromLatin1(hex[(c >> 8) & 15]).unicode(),
                                       QChar::fromLatin1(hex[(c >> 4) & 15]).unicode(),
                                       QChar::fromLatin1(hex[c & 15]).unicode()};
            code.append(reinterpret_cast<const QChar*>(escape), 6);
        }
    }
    code.append(reinterpret_cast<const QChar*>(text + plain), n - plain);
    return true;
}

} // namespace

// "dispatcher(doc,id," : every answer script starts so; its arguments follow.
void KJsBridgePage::appendDispatchOpening(QString& code, quint64 doc, qint64 id) const
{
    code += m_dispatcher;
    code += u'(';
    code += QString::number(doc);
    code += u',';
    code += QString::number(id);
    code += u',';
}

bool KJsBridgePage::dispatchCallbackTexts(quint64 doc, qint64 id, const VARIANT* args, int count)
{
    // Answers that come during a page call travel with its reply, as wire values.
    if (doc != m_serial || m_callDepth > 0)
        return false;
    qsizetype size = m_dispatcher.size() + 48;
    for (int i = 0; i < count; ++i) {
        if (args[i].vt != VT_BSTR)
            return false;
        size += int(SysStringLen(args[i].bstrVal)) + 16;
    }
    if (size >= kParkedText)
        return dispatchParkedTexts(doc, id, args, count);
    QString code;
    code.reserve(int(std::min<qsizetype>(size + size / 16, INT_MAX / 2)));
    appendDispatchOpening(code, doc, id);
    code += u'[';
    for (int i = 0; i < count; ++i) {
        if (i)
            code += u',';
        code += QLatin1String("[\"s\",'");
        if (args[i].bstrVal &&
            !appendScriptString(code, args[i].bstrVal, int(SysStringLen(args[i].bstrVal))))
            return false;
        code += QLatin1String("']");
    }
    code += QLatin1String("])");
    runJavaScript(code, QWebEngineScript::MainWorld);
    return true;
}

bool KJsBridgePage::dispatchParkedTexts(quint64 doc, qint64 id, const VARIANT* args, int count)
{
    QVector<QStringView> texts;
    for (int i = 0; i < count; ++i) {
        texts.append(QStringView(args[i].bstrVal, qsizetype(SysStringLen(args[i].bstrVal))));
        if (!promptCarries(texts.last()))
            return false;
    }
    dispatchParked(doc, id, texts);
    return true;
}

bool KJsBridgePage::dispatchLargeText(quint64 doc, qint64 id, const QString& text)
{
    if (doc != m_serial || m_callDepth > 0 || text.size() < kParkedText || !promptCarries(text))
        return false;
    dispatchParked(doc, id, {text}, &text);
    return true;
}

void KJsBridgePage::dispatchParked(quint64 doc, qint64 id, const QVector<QStringView>& texts,
                                   const QString* kept)
{
    // The script names each text by a random key, and its length; a page that calls the
    // dispatcher itself cannot name one, so it neither takes nor reorders an answer.
    QStringList keys;
    QString code;
    appendDispatchOpening(code, doc, id);
    code += u'[';
    for (int i = 0; i < texts.size(); ++i) {
        keys.append(randomHex(16));
        if (i)
            code += u',';
        code += QLatin1String("[\"t\",\"");
        code += keys.last();
        code += QLatin1String("\",");
        code += QString::number(texts.at(i).size());
        code += u']';
    }
    code += QLatin1String("])");
    runJavaScript(code, QWebEngineScript::MainWorld);
    // Kept (a copy, unless it is the caller's QString) while the page starts the script:
    // its take cannot come before this returns to the event loop.
    for (int i = 0; i < texts.size(); ++i)
        m_parked.insert(keys.at(i), ParkedText{kept ? *kept : texts.at(i).toString(), 0});
}

void KJsBridgePage::reportToConsole(const QString& text)
{
    if (!m_context)
        return;
    // Inside a call it goes back with the reply, in order with the page's own code.
    if (m_callDepth > 0) {
        m_notesDuringCall.append(text);
        return;
    }
    dispatchCallback(m_serial, 0, QJsonArray{QJsonArray{QStringLiteral("s"), text}});
}

void KJsBridgePage::dropCallback(quint64 doc, qint64 id)
{
    if (doc != m_serial)
        return;
    runJavaScript(QStringLiteral("%1(%2,%3,null)").arg(m_dispatcher).arg(doc).arg(id),
                  QWebEngineScript::MainWorld);
}
