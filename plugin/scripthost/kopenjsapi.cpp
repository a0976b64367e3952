#include "kopenjsapi.h"

#include "core/kpagearguments.h"

#include "datastore/kdatastoreapiimpl.h"
#include "kauthapiimpl.h"
#include "kopenjsapitemplate.h"
#include "kthemeeventapiimpl.h"
#include "kxjstemplatebrowserwidget.h"

#include <QUrl>

namespace tmplhost
{

namespace
{
// Constant-initialised: set once by the plug-in's owner of the API objects.
KOpenJSApi::SourceProvider s_sourceProvider = nullptr;
} // namespace

KOpenJSApi::KOpenJSApi() : KOpenJSApi(currentSources()) {}

KOpenJSApi::KOpenJSApi(const KOpenJSApiSources& sources)
    : m_themeApi(sources.themeEventApi), m_authApi(sources.authApi),
      m_dataStoreApi(sources.dataStoreApi)
{
}

KOpenJSApi::~KOpenJSApi()
{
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

namespace
{

const KOpenJSMethod* methodOf(int methodId)
{
    int count = 0;
    const KOpenJSMethod* methods = KOpenJSApiTemplate::methods(&count);
    for (int i = 0; i < count; ++i)
        if (methods[i].id == methodId)
            return &methods[i];
    return nullptr;
}

// What a page passed, as the page would call it.
QString valueKind(const VARIANT* value)
{
    switch (value ? value->vt : VT_EMPTY) {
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

// SearchDataStore's page number and size are read as numbers from whatever comes.
bool takesAnyValue(int methodId, int index)
{
    return methodId == 13 && (index == 2 || index == 3);
}

} // namespace

QString KOpenJSApi::argumentProblem(int methodId, IKJsArgumentList* args)
{
    const KOpenJSMethod* method = methodOf(methodId);
    if (!method)
        return QString();
    const int n = args ? args->count() : 0;
    if (n < method->paramCount)
        return QStringLiteral("it takes %1 argument(s), not %2").arg(method->paramCount).arg(n);
    for (int i = 0; i < method->paramCount; ++i) {
        const VARIANT* value = args->at(i);
        QString text;
        if (method->params[i] == KJS_PARAM_CALLBACK && !isCallbackArgument(value))
            return QStringLiteral("argument %1 is not a function but %2")
                .arg(i + 1)
                .arg(valueKind(value));
        if (method->params[i] == KJS_PARAM_VALUE && !takesAnyValue(methodId, i) &&
            !readTextArgument(value, &text))
            return QStringLiteral("argument %1 is not a text, number or boolean but %2")
                .arg(i + 1)
                .arg(valueKind(value));
    }
    return QString();
}

bool KOpenJSApi::hasApiFor(int methodId) const
{
    if (methodId == 8 || methodId == 9)
        return m_themeApi;
    if (methodId >= 10)
        return m_dataStoreApi;
    return methodId == 1 || m_authApi; // IsLogin answers false without it
}

void KOpenJSApi::dropped(int methodId, const QString& why) const
{
    const KOpenJSMethod* method = methodOf(methodId);
    if (m_widget && method)
        m_widget->reportToConsole(QStringLiteral("%1: the call was dropped: %2")
                                      .arg(QString::fromUtf16(method->name), why));
}

void KOpenJSApi::openWebUrl(const QString& address)
{
    // Refused addresses (dropped by the account API) do not count.
    if (!KAuthApiImpl::isOpenableWebUrl(QUrl(address, QUrl::TolerantMode))) {
        const QString why = KAuthApiImpl::webUrlProblem(address);
        dropped(4, why.isEmpty() ? QStringLiteral("the address is refused") : why);
        return;
    }
    KOpenUrlLimiter& limiter = m_widget ? m_widget->openUrlLimiter() : m_ownLimiter;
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
    m_authApi->openWebUrl(address);
}

HRESULT KOpenJSApi::invoke(void*, int32_t methodId, void*, IKJsArgumentList* args,
                           IKJsResultSink* result, void*)
{
    const int n = args ? args->count() : 0;
    auto arg = [args, n](int i) -> const VARIANT* { return i < n ? args->at(i) : nullptr; };
    auto text = [&arg](int i, QString* out) { return readTextArgument(arg(i), out); };
    auto callback = [&arg](int i) { return isCallbackArgument(arg(i)); };
    Q_UNUSED(result);
    // Every call dropped without an answer is said on the page's console, with why.
    const QString problem = argumentProblem(methodId, args);
    if (!problem.isEmpty() || !hasApiFor(methodId)) {
        dropped(methodId, problem.isEmpty() ? QStringLiteral("the plug-in is closing") : problem);
        return S_OK;
    }

    switch (methodId) {
    case 0: // GetUserInfoAsync (account API)
        if (n < 1 || !callback(0) || !m_authApi)
            return S_OK;
        m_authApi->getUserInfoAsync(arg(0));
        return S_OK;
    case 7: // GetSystemInfo (account API)
        if (n < 1 || !callback(0) || !m_authApi)
            return S_OK;
        m_authApi->getSystemInfo(arg(0));
        return S_OK;
    case 1: { // IsLogin: the account API's answer becomes the immediate result
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BOOL;
        value.boolVal = m_authApi && m_authApi->isLogin() ? VARIANT_TRUE : VARIANT_FALSE;
        if (result)
            result->setResult(&value);
        VariantClear(&value);
        return S_OK;
    }
    case 2: // Login
        if (!m_authApi->login())
            dropped(methodId, QStringLiteral("the host has no account service"));
        return S_OK;
    case 10: // IsDataStoreLogined (data-store API)
        if (n < 1 || !callback(0) || !m_dataStoreApi)
            return S_OK;
        m_dataStoreApi->isDataStoreLogined(arg(0));
        return S_OK;
    case 3: { // CreateTaskPane
        QString address;
        if (n < 1 || !text(0, &address) || !m_authApi)
            return S_OK;
        const QString why = m_authApi->createTaskPane(address);
        if (!why.isEmpty())
            dropped(methodId, why);
        return S_OK;
    }
    case 4: { // OpenWebUrl
        QString address;
        if (n < 1 || !text(0, &address) || !m_authApi)
            return S_OK;
        openWebUrl(address);
        return S_OK;
    }
    case 8: // OnThemeChange
        if (n < 1 || !callback(0) || !m_themeApi)
            return S_OK;
        if (m_themeApi->isSubscribed(this))
            dropped(methodId, QStringLiteral("this document's theme callback is set already "
                                             "(OffThemeChange first)"));
        m_themeApi->subscribe(this, arg(0));
        return S_OK;
    case 9: // OffThemeChange
        if (m_themeApi)
            m_themeApi->unsubscribe(this);
        return S_OK;
    case 11:   // LoginDataStore
    case 12:   // GetDataStoreFuncs
    case 14: { // GetDataStorePrivilegeInfo
        QString a0;
        if (n < 2 || !text(0, &a0) || !callback(1) || !m_dataStoreApi)
            return S_OK;
        if (methodId == 11)
            m_dataStoreApi->loginDataStore(a0, arg(1));
        else if (methodId == 12)
            m_dataStoreApi->getDataStoreFuncs(a0, arg(1));
        else
            m_dataStoreApi->getDataStorePrivilegeInfo(a0, arg(1));
        return S_OK;
    }
    case 13: { // SearchDataStore: two texts, page number and size, callback
        QString a0, a1;
        if (n < 5 || !text(0, &a0) || !text(1, &a1) || !callback(4) || !m_dataStoreApi)
            return S_OK;
        const int32_t page = readIntegerArgument(arg(2));
        const int32_t size = readIntegerArgument(arg(3));
        m_dataStoreApi->searchDataStore(a0, a1, page, size, arg(4));
        return S_OK;
    }
    case 15: { // GetDataStoreFuncsData
        QString t[3];
        if (n < 4 || !text(0, &t[0]) || !text(1, &t[1]) || !text(2, &t[2]) || !callback(3) ||
            !m_dataStoreApi)
            return S_OK;
        m_dataStoreApi->getDataStoreFuncsData(t[0], t[1], t[2], arg(3));
        return S_OK;
    }
    case 16: { // GetDataStoreFuncsDataByTime
        QString t[5];
        for (int i = 0; i < 5; ++i)
            if (n < 6 || !text(i, &t[i]))
                return S_OK;
        if (!callback(5) || !m_dataStoreApi)
            return S_OK;
        m_dataStoreApi->getDataStoreFuncsDataByTime(t[0], t[1], t[2], t[3], t[4], arg(5));
        return S_OK;
    }
    default: // 5, 6 and anything above 16
        return S_OK;
    }
}

} // namespace tmplhost
