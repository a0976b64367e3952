#pragma once

#include "oleauto.h"

#include <atomic>

// The reference counting and QueryInterface every small host object repeats: it answers
// for IUnknown and the given interface ids, starts with one reference (the creator's) and
// deletes itself at the last Release.
template <class Interface, const IID&... Iids>
class KUnknownImpl : public Interface
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || (IsEqualIID(riid, Iids) || ...)) {
            *ppv = static_cast<Interface*>(this);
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
        if (n == 0)
            delete this;
        return n;
    }

protected:
    KUnknownImpl() = default;
    virtual ~KUnknownImpl() = default;

private:
    std::atomic<ULONG> m_refs{1};
};
