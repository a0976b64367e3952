#pragma once

// What a page hands the plug-in's page object in a call, made by hand for in-process
// tests: a page function that records its answers, and an argument list.

#include "kjsstringcallback.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <atomic>
#include <utility>
#include <vector>

namespace pagefakes
{

// IUnknown of a page function that lives on the test's stack, so Release never frees it;
// refs shows what is held.
class StackCallback : public IKJsCallback
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (refuseQuery || !(riid == IID_IUnknown || riid == IID_IKJsCallback)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IKJsCallback*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }

    std::atomic<ULONG> refs{1};
    bool refuseQuery = false; // a page object that answers no interface at all
};

// A page function: records the one text each answer carries ("<bad>" for anything else).
class RecordingCallback final : public StackCallback
{
public:
    HRESULT call(VARIANT* args, int count) override
    {
        calls.append(count == 1 && args[0].vt == VT_BSTR
                         ? QString::fromUtf16(args[0].bstrVal, int(SysStringLen(args[0].bstrVal)))
                         : QStringLiteral("<bad>"));
        return S_OK;
    }
    QJsonObject answer(int i = 0) const
    {
        return QJsonDocument::fromJson(calls.value(i).toUtf8()).object();
    }

    QStringList calls;
};

// A page function of a browser that keeps answer strings as they are
// (IKJsStringCallback): records each text and the way it came ("string" or "call").
class StringCallback final : public IKJsStringCallback
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!(riid == IID_IUnknown || riid == IID_IKJsCallback || riid == IID_IKJsStringCallback)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IKJsStringCallback*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT call(VARIANT* args, int count) override
    {
        routes.append(QStringLiteral("call"));
        texts.append(count == 1 && args[0].vt == VT_BSTR
                         ? QString::fromUtf16(args[0].bstrVal, int(SysStringLen(args[0].bstrVal)))
                         : QStringLiteral("<bad>"));
        return S_OK;
    }
    HRESULT callWithString(const QString& text) override
    {
        routes.append(QStringLiteral("string"));
        texts.append(text);
        return S_OK;
    }

    std::atomic<ULONG> refs{1};
    QStringList routes;
    QStringList texts;
};

// The arguments of one call; does not own the VARIANTs' contents.
class CallArgs final : public IKJsArgumentList
{
public:
    explicit CallArgs(std::vector<VARIANT> v) : values(std::move(v)) {}
    int count() const override { return int(values.size()); }
    VARIANT* at(int i) const override
    {
        return i >= 0 && i < count() ? const_cast<VARIANT*>(&values[size_t(i)]) : nullptr;
    }
    std::vector<VARIANT> values;
};

// A VARIANT holding an object, as the bridge passes a page function.
inline VARIANT unknownOf(IUnknown* p)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = p;
    return v;
}

} // namespace pagefakes
