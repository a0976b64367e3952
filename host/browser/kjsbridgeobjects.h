#pragma once
// The objects a page call hands to an extension: the page's functions (callbacks), the
// argument list and the result sink. Internal to the bridge.

#include "kjsextension.h"
#include "kjsstringcallback.h"
#include "kunknownimpl.h"

#include <QPointer>
#include <atomic>
#include <vector>

class KJsBridgePage;

// A page function handed to an extension as a VT_UNKNOWN argument. It reaches only the
// document it came from; its last Release lets the page drop the function.
class KJsCallback final
    : public KUnknownImpl<IKJsStringCallback, IID_IKJsCallback, IID_IKJsStringCallback>
{
public:
    KJsCallback(KJsBridgePage* page, quint64 doc, qint64 id);
    KJsCallback(const KJsCallback&) = delete;
    KJsCallback& operator=(const KJsCallback&) = delete;

    HRESULT call(VARIANT* args, int count) override;
    HRESULT callWithString(const QString& text) override;

    // Callbacks alive in the process, for leak checks.
    static int liveCount();

private:
    // At the last reference: the page forgets the function it stands for.
    ~KJsCallback() override;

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
