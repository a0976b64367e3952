/*
 * Carries a page's call from the host's script layer to the shared API object that does the work.
 * invoke finds the method's row in one constant table, checks the arguments and the API object
 * behind the row, reads the arguments into a KOpenJSCall and goes through the row's member pointer
 * to a handler, which passes them on. A call that fails those checks still returns S_OK and shows
 * only on the page's console, so setWidget has to come first for it to be seen. The source
 * provider must be set before a page object is default-constructed, because the API pointers are
 * copied just once, there.
 */
#include "kopenjsapi.h"

#include "core/kpagearguments.h"

#include "datastore/kdatastoreapiimpl.h"
#include "kauthapiimpl.h"
#include "klocalpackagescheme.h"
#include "kthemeeventapiimpl.h"
#include "kxjstemplatebrowserwidget.h"

#include <QUrl>
#include <QWebEnginePage>

#include <iterator>

namespace tmplhost
{

namespace
{
// Constant-initialised: set once by the plug-in's owner of the API objects.
KOpenJSApi::SourceProvider s_sourceProvider = nullptr;
} // namespace

// Without a provider the three pointers are null, and IsLogin is then the one method that still
// gets an answer.
KOpenJSApi::KOpenJSApi() : KOpenJSApi(currentSources()) {}

KOpenJSApi::KOpenJSApi(const KOpenJSApiSources& sources)
    : m_themeApi(sources.themeEventApi), m_authApi(sources.authApi),
      m_dataStoreApi(sources.dataStoreApi)
{
}

KOpenJSApi::~KOpenJSApi()
{
    // An entry left behind would keep its callback referenced, and skin changes would go on
    // calling it. When the theme API has gone first, the pointer is null and its destructor has
    // released the callback.
    if (m_themeApi)
        m_themeApi->unsubscribe(this);
}

void KOpenJSApi::setSourceProvider(SourceProvider provider)
{
    s_sourceProvider = provider;
}

KOpenJSApiSources KOpenJSApi::currentSources()
{
    return s_sourceProvider ? s_sourceProvider() : KOpenJSApiSources();
}

void KOpenJSApi::setWidget(KxJsTemplateBrowserWidget* widget)
{
    m_widget = widget;
}

void KOpenJSApi::openWebUrl(const QString& address)
{
    // Refused addresses (dropped by the account API) do not count.
    if (!KAuthApiImpl::isOpenableWebUrl(QUrl(address, QUrl::TolerantMode))) {
        const QString why = KAuthApiImpl::webUrlProblem(address);
        dropped(KOpenJSMethodId::OpenWebUrl,
                why.isEmpty() ? QStringLiteral("the address is refused") : why);
        return;
    }
    // The widget's count carries over when a reload brings a new page object, while m_ownLimiter
    // starts from zero with each object.
    KOpenUrlLimiter& limiter = m_widget ? m_widget->openUrlLimiter() : m_ownLimiter;
    // tryOpen also counts the open it allows, so it is asked once per address. With opens at 0, 1
    // and 2 seconds, a fourth at 5 seconds is refused, and the message names 3 addresses and 10000
    // / 1000 = 10 seconds.
    if (!limiter.tryOpen()) {
        if (m_widget)
            m_widget->reportToConsole(
                QStringLiteral("OpenWebUrl: %1 was not opened: a page opens at most %2 "
                               "addresses within %3 seconds")
                    .arg(address.left(200))
                    .arg(KOpenUrlLimiter::kMaxOpens)
                    .arg(KOpenUrlLimiter::kWindowMs / 1000));
        return;
    }
    // Not tested for null here: openWebUrlCall has done that.
    m_authApi->openWebUrl(address);
}

// i must be below both the list's count and kMaxPageArgs; argumentProblem compares the count
// before it reads. Texts and integers land in slot i of their own array, so a handler must ask for
// the same index and kind as its table row. A callback is only checked, not stored: callback(i)
// goes back to the argument list, which must therefore outlive the call object.
bool KOpenJSCall::read(int i, KPageArg kind)
{
    const VARIANT* value = m_args->at(i);
    switch (kind) {
    case KPageArg::Text:
        return readTextArgument(value, &m_texts[i]);
    case KPageArg::Integer:
        m_integers[i] = readIntegerArgument(value);
        return true;
    case KPageArg::Callback:
        return isCallbackArgument(value);
    }
    return false;
}

// A friend of the page object, so that the table can name its private handlers.
struct KOpenJSMethodTable {
    static constexpr KPageArg T = KPageArg::Text;
    static constexpr KPageArg I = KPageArg::Integer;
    static constexpr KPageArg C = KPageArg::Callback;
    using Id = KOpenJSMethodId;
    using A = KOpenJSApi;

    // paramCount must agree with the kinds listed. Slots after them are zero-initialised, which
    // reads as Text, and are kept out of use only because the loops stop at paramCount.
    static constexpr KOpenJSMethod rows[] = {
        {u"GetUserInfoAsync", Id::GetUserInfoAsync, 1, {C}, &A::getUserInfoAsync},
        {u"IsLogin", Id::IsLogin, 0, {}, &A::isLogin},
        {u"Login", Id::Login, 0, {}, &A::login},
        {u"CreateTaskPane", Id::CreateTaskPane, 1, {T}, &A::createTaskPane},
        {u"OpenWebUrl", Id::OpenWebUrl, 1, {T}, &A::openWebUrlCall},
        {u"GetSystemInfo", Id::GetSystemInfo, 1, {C}, &A::getSystemInfo},
        {u"OnThemeChange", Id::OnThemeChange, 1, {C}, &A::onThemeChange},
        {u"OffThemeChange", Id::OffThemeChange, 0, {}, &A::offThemeChange},
        {u"IsDataStoreLogined", Id::IsDataStoreLogined, 1, {C}, &A::isDataStoreLogined},
        {u"LoginDataStore", Id::LoginDataStore, 2, {T, C}, &A::loginDataStore},
        {u"GetDataStoreFuncs", Id::GetDataStoreFuncs, 2, {T, C}, &A::getDataStoreFuncs},
        // Texts, then the page number and size.
        {u"SearchDataStore", Id::SearchDataStore, 5, {T, T, I, I, C}, &A::searchDataStore},
        {u"GetDataStorePrivilegeInfo",
         Id::GetDataStorePrivilegeInfo,
         2,
         {T, C},
         &A::getDataStorePrivilegeInfo},
        {u"GetDataStoreFuncsData",
         Id::GetDataStoreFuncsData,
         4,
         {T, T, T, C},
         &A::getDataStoreFuncsData},
        {u"GetDataStoreFuncsDataByTime",
         Id::GetDataStoreFuncsDataByTime,
         6,
         {T, T, T, T, T, C},
         &A::getDataStoreFuncsDataByTime},
    };
};

const KOpenJSMethod* KOpenJSApi::methods(int* count)
{
    if (count)
        *count = int(std::size(KOpenJSMethodTable::rows));
    return KOpenJSMethodTable::rows;
}

// Searches instead of indexing because the ids have a gap: GetSystemInfo has id 7 but stands at
// index 5, and ids 5 and 6 give null.
const KOpenJSMethod* KOpenJSApi::method(int32_t id)
{
    for (const KOpenJSMethod& m : KOpenJSMethodTable::rows)
        if (int32_t(m.id) == id)
            return &m;
    return nullptr;
}

namespace
{

// What a page passed, as the page would call it.
QString valueKind(const VARIANT* value)
{
    // A null pointer is treated as an empty variant and so reads "undefined", as does a type
    // without a case of its own.
    switch (value ? value->vt : VARTYPE(VT_EMPTY)) {
    case VT_NULL:
        return QStringLiteral("null");
    case VT_BSTR:
        return QStringLiteral("a text");
    case VT_I4:
    case VT_R8:
        return QStringLiteral("a number");
    case VT_BOOL:
        return QStringLiteral("a boolean");
    case VT_UNKNOWN:
        return QStringLiteral("a function");
    default:
        return QStringLiteral("undefined");
    }
}

} // namespace

QString KOpenJSApi::argumentProblem(int32_t methodId, IKJsArgumentList* args)
{
    const KOpenJSMethod* m = method(methodId);
    if (!m)
        return QString();
    // A null list counts as no arguments, which fits a method that takes none. Surplus arguments
    // are ignored; LoginDataStore with one argument gives "it takes 2 argument(s), not 1".
    const int n = args ? args->count() : 0;
    if (n < m->paramCount)
        return QStringLiteral("it takes %1 argument(s), not %2").arg(m->paramCount).arg(n);
    // A trial read with no result sink. It uses the same read as invoke, so the check and the real
    // reading follow one set of rules.
    KOpenJSCall call(args, nullptr);
    for (int i = 0; i < m->paramCount; ++i) {
        if (call.read(i, m->params[i]))
            continue;
        // Pages count arguments from 1: a number passed as the second argument of LoginDataStore
        // gives "argument 2 is not a function but a number".
        return QStringLiteral("argument %1 is not %2 but %3")
            .arg(i + 1)
            .arg(m->params[i] == KPageArg::Callback ? QStringLiteral("a function")
                                                    : QStringLiteral("a text, number or boolean"),
                 valueKind(args->at(i)));
    }
    return QString();
}

bool KOpenJSApi::hasApiFor(KOpenJSMethodId id) const
{
    // Ids 8 and 9 must be picked out first, or they would fall through to the account API's test.
    if (id == KOpenJSMethodId::OnThemeChange || id == KOpenJSMethodId::OffThemeChange)
        return m_themeApi;
    // Relies on the data store methods being the block from 10 up. A method of another API with a
    // higher id needs its own branch above this one.
    if (int32_t(id) >= int32_t(KOpenJSMethodId::IsDataStoreLogined))
        return m_dataStoreApi;
    return id == KOpenJSMethodId::IsLogin || m_authApi; // IsLogin answers false without it
}

void KOpenJSApi::dropped(KOpenJSMethodId id, const QString& why) const
{
    const KOpenJSMethod* m = method(int32_t(id));
    if (m_widget && m)
        m_widget->reportToConsole(
            QStringLiteral("%1: the call was dropped: %2").arg(QString::fromUtf16(m->name), why));
}

HRESULT KOpenJSApi::invoke(void*, int32_t methodId, void*, IKJsArgumentList* args,
                           IKJsResultSink* result, void*)
{
    const KOpenJSMethod* m = method(methodId);
    if (!m)
        return S_OK;
    // Every call dropped without an answer is said on the page's console, with why.
    const QString problem = argumentProblem(methodId, args);
    // An argument problem is named in preference to a missing API object, so "the plug-in is
    // closing" appears only when the arguments fit.
    if (!problem.isEmpty() || !hasApiFor(m->id)) {
        dropped(m->id, problem.isEmpty() ? QStringLiteral("the plug-in is closing") : problem);
        return S_OK;
    }
    // The trial call in argumentProblem is gone by now, so the arguments are read again, this time
    // to fill the slots the handler takes them from.
    KOpenJSCall call(args, result);
    for (int i = 0; i < m->paramCount; ++i)
        if (!call.read(i, m->params[i]))
            return S_OK;
    (this->*m->handler)(call);
    return S_OK;
}

void KOpenJSApi::getUserInfoAsync(const KOpenJSCall& call)
{
    if (m_authApi)
        m_authApi->getUserInfoAsync(call.callback(0));
}

void KOpenJSApi::isLogin(const KOpenJSCall& call)
{
    // The account API's answer becomes the immediate result.
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    // Without the account API the page is told false instead of getting no answer, which is why
    // hasApiFor lets IsLogin through.
    value.boolVal = m_authApi && m_authApi->isLogin() ? VARIANT_TRUE : VARIANT_FALSE;
    if (call.result())
        call.result()->setResult(&value);
    VariantClear(&value);
}

void KOpenJSApi::login(const KOpenJSCall&)
{
    // Only a failed start is reported; the page gets no result either way.
    if (m_authApi && !m_authApi->login())
        dropped(KOpenJSMethodId::Login, QStringLiteral("the host has no account service"));
}

namespace
{

// The address a page's "CreateTaskPane" opens. A page of a served folder (a local page, a
// package) names its sibling pages as a link would, relative to itself; a served folder's
// page opens only from a page of that folder. Empty, with *why, when it is refused.
QString taskPaneAddress(const QUrl& page, const QString& address, QString* why)
{
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    // Passed on unchanged with *why still empty, so that the account API's createTaskPane decides
    // about it.
    if (address.trimmed().isEmpty() || !url.isValid())
        return address;
    const bool fromServed = KLocalPackageScheme::isServedScheme(page.scheme());
    // On a served page /a/index.html, "b.html" becomes /a/b.html under the same scheme and host.
    // On other pages a relative address stays as written.
    const QUrl resolved = fromServed && url.isRelative() ? page.resolved(url) : url;
    if (!KLocalPackageScheme::isServedScheme(resolved.scheme()))
        return fromServed && url.isRelative() ? resolved.toString(QUrl::FullyEncoded) : address;
    // "Own folder" means the same scheme and host; the path is not compared. A page that is not
    // served, or no page at all, has a different scheme and so cannot open a served address.
    if (resolved.scheme().compare(page.scheme(), Qt::CaseInsensitive) != 0 ||
        resolved.host().compare(page.host(), Qt::CaseInsensitive) != 0) {
        *why =
            QStringLiteral("\"%1\" is not a page of this page's own folder").arg(address.left(200));
        return QString();
    }
    return resolved.toString(QUrl::FullyEncoded);
}

} // namespace

void KOpenJSApi::createTaskPane(const KOpenJSCall& call)
{
    QWebEnginePage* page = m_widget ? m_widget->page() : nullptr;
    QString why;
    const QString address = taskPaneAddress(page ? page->url() : QUrl(), call.text(0), &why);
    // The account API is asked only about an address that was not refused above. Its own reason
    // lands in the same variable, so one report covers both refusals.
    if (why.isEmpty() && m_authApi)
        why = m_authApi->createTaskPane(address);
    if (!why.isEmpty())
        dropped(KOpenJSMethodId::CreateTaskPane, why);
}

void KOpenJSApi::openWebUrlCall(const KOpenJSCall& call)
{
    if (m_authApi)
        openWebUrl(call.text(0));
}

void KOpenJSApi::getSystemInfo(const KOpenJSCall& call)
{
    if (m_authApi)
        m_authApi->getSystemInfo(call.callback(0));
}

void KOpenJSApi::onThemeChange(const KOpenJSCall& call)
{
    if (!m_themeApi)
        return;
    // Reported but not returned from: subscribe keeps the first callback itself, so going on does
    // not replace it.
    if (m_themeApi->isSubscribed(this))
        dropped(KOpenJSMethodId::OnThemeChange,
                QStringLiteral("this document's theme callback is set already (OffThemeChange "
                               "first)"));
    m_themeApi->subscribe(this, call.callback(0));
}

void KOpenJSApi::offThemeChange(const KOpenJSCall&)
{
    // Does nothing for a page that has no subscription.
    if (m_themeApi)
        m_themeApi->unsubscribe(this);
}

void KOpenJSApi::isDataStoreLogined(const KOpenJSCall& call)
{
    if (m_dataStoreApi)
        m_dataStoreApi->isDataStoreLogined(call.callback(0));
}

void KOpenJSApi::loginDataStore(const KOpenJSCall& call)
{
    if (m_dataStoreApi)
        m_dataStoreApi->loginDataStore(call.text(0), call.callback(1));
}

void KOpenJSApi::getDataStoreFuncs(const KOpenJSCall& call)
{
    if (m_dataStoreApi)
        m_dataStoreApi->getDataStoreFuncs(call.text(0), call.callback(1));
}

void KOpenJSApi::searchDataStore(const KOpenJSCall& call)
{
    if (m_dataStoreApi)
        m_dataStoreApi->searchDataStore(call.text(0), call.text(1), call.integer(2),
                                        call.integer(3), call.callback(4));
}

void KOpenJSApi::getDataStorePrivilegeInfo(const KOpenJSCall& call)
{
    if (m_dataStoreApi)
        m_dataStoreApi->getDataStorePrivilegeInfo(call.text(0), call.callback(1));
}

void KOpenJSApi::getDataStoreFuncsData(const KOpenJSCall& call)
{
    if (m_dataStoreApi)
        m_dataStoreApi->getDataStoreFuncsData(call.text(0), call.text(1), call.text(2),
                                              call.callback(3));
}

void KOpenJSApi::getDataStoreFuncsDataByTime(const KOpenJSCall& call)
{
    // The callback takes slot 5, the last of the kMaxPageArgs = 6; a longer method needs that
    // constant raised first.
    if (m_dataStoreApi)
        m_dataStoreApi->getDataStoreFuncsDataByTime(call.text(0), call.text(1), call.text(2),
                                                    call.text(3), call.text(4), call.callback(5));
}

} // namespace tmplhost
