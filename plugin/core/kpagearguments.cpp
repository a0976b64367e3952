#include "kpagearguments.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace tmplhost
{

namespace
{

// A finite number as the page's own String(n) writes it: plain digits from 1e-6 up to
// 1e21, else the shortest exponent form without padded exponent digits ("1e+21").
QString scriptNumberText(double d)
{
    if (d == 0)
        return QStringLiteral("0"); // -0 too
    const double magnitude = std::fabs(d);
    if (magnitude >= 1e-6 && magnitude < 1e21)
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
    QString text = QString::number(d, 'e', QLocale::FloatingPointShortest);
    const int e = text.indexOf(u'e');
    if (e >= 0) {
        int digits = e + 2; // after the exponent's sign
        while (digits < text.size() - 1 && text.at(digits) == u'0')
            text.remove(digits, 1);
    }
    return text;
}

} // namespace

bool readTextArgument(const VARIANT* value, QString* text)
{
    if (!value || !text)
        return false;
    switch (value->vt) {
    case VT_BSTR:
        // Up to the terminating zero, as a wide string is read.
        *text = value->bstrVal ? QString::fromUtf16(value->bstrVal, int(oleStrLen(value->bstrVal)))
                               : QString();
        return true;
    case VT_I4:
        *text = QString::number(value->lVal);
        return true;
    case VT_R8:
        if (std::isnan(value->dblVal))
            *text = QStringLiteral("NaN");
        else if (std::isinf(value->dblVal))
            *text = value->dblVal > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        else
            *text = scriptNumberText(value->dblVal);
        return true;
    case VT_BOOL:
        *text = value->boolVal != VARIANT_FALSE ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    default:
        return false;
    }
}

int32_t readIntegerArgument(const VARIANT* value)
{
    if (!value)
        return 0;
    switch (value->vt) {
    case VT_I4:
        return value->lVal;
    case VT_R8: {
        const double d = value->dblVal;
        if (std::isnan(d))
            return 0;
        if (d >= double(std::numeric_limits<int32_t>::max()))
            return std::numeric_limits<int32_t>::max();
        if (d <= double(std::numeric_limits<int32_t>::min()))
            return std::numeric_limits<int32_t>::min();
        return int32_t(std::trunc(d));
    }
    case VT_BSTR: {
        if (!value->bstrVal)
            return 0;
        bool ok = false;
        const int n = QString::fromUtf16(value->bstrVal, int(oleStrLen(value->bstrVal)))
                          .trimmed()
                          .toInt(&ok, 10);
        return ok ? n : 0;
    }
    default:
        return 0;
    }
}

bool isCallbackArgument(const VARIANT* value)
{
    return value && value->vt == VT_UNKNOWN && value->punkVal;
}

void storeCallback(IKJsCallback*& slot, const VARIANT* callback)
{
    IKJsCallback* queried = nullptr;
    if (isCallbackArgument(callback) && FAILED(callback->punkVal->QueryInterface(
                                            IID_IKJsCallback, reinterpret_cast<void**>(&queried))))
        queried = nullptr;
    IKJsCallback* old = slot;
    slot = queried;
    if (old)
        old->Release();
}

HRESULT callWithText(IKJsCallback* callback, const QString& text)
{
    if (!callback)
        return E_POINTER;
    // A browser that keeps the string as it is spares two copies of megabytes.
    IKJsStringCallback* shared = nullptr;
    if (SUCCEEDED(
            callback->QueryInterface(IID_IKJsStringCallback, reinterpret_cast<void**>(&shared))) &&
        shared) {
        const HRESULT hr = shared->callWithString(text);
        shared->Release();
        return hr;
    }
    VARIANT arg;
    VariantInit(&arg);
    arg.bstrVal =
        SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()), uint32_t(text.size()));
    if (arg.bstrVal) {
        arg.vt = VT_BSTR;
    } else {
        arg.vt = VT_ERROR;
        arg.scode = E_OUTOFMEMORY;
    }
    const HRESULT hr = callback->call(&arg, 1);
    VariantClear(&arg);
    return hr;
}

void answerCallback(IKJsCallback*& slot, const QString& json)
{
    // Taken out of the slot first: what the call stores there meanwhile stays.
    IKJsCallback* callback = slot;
    slot = nullptr;
    if (!callback)
        return;
    callWithText(callback, json);
    callback->Release();
}

} // namespace tmplhost
