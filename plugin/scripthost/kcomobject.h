#pragma once
// COM-style lifetime for the objects the plug-in hands to the host's script layer:
// KComObject<T, KMultiThreadModel> adds an atomic reference count (starting at 1) and
// QueryInterface for IUnknown and T's interface (T::Interface, T::interfaceId()).
// Memory comes from the host allocator, so whichever module releases last may free it.

#include "oleauto.h"
#include "zeostartup.h"

#include <atomic>
#include <new>
#include <utility>

namespace tmplhost
{

// Reference counting safe across threads.
struct KMultiThreadModel {
    using Counter = std::atomic<ULONG>;
    static ULONG increment(Counter& c) { return c.fetch_add(1, std::memory_order_relaxed) + 1; }
    static ULONG decrement(Counter& c) { return c.fetch_sub(1, std::memory_order_acq_rel) - 1; }
};

template <class T, class ThreadModel = KMultiThreadModel> class KComObject final : public T
{
public:
    // Count parked at while the object is destroyed: an AddRef/Release pair run by the
    // destructor cannot bring it to 0 a second time.
    static constexpr ULONG kDestroyingCount = 0x7FFFFFFF;

    // A new object with one reference, or null when the host allocator is out of memory.
    template <class... Args> static KComObject* create(Args&&... args)
    {
        void* mem = _XFastAllocate(sizeof(KComObject));
        if (!mem)
            return nullptr;
        return new (mem) KComObject(std::forward<Args>(args)...);
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == T::interfaceId()) {
            *ppv = static_cast<typename T::Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    ULONG AddRef() override { return ThreadModel::increment(m_refs); }

    ULONG Release() override
    {
        const ULONG n = ThreadModel::decrement(m_refs);
        if (n == 0) {
            m_refs.store(kDestroyingCount);
            KComObject::callFinalRelease(static_cast<T*>(this), 0);
            this->~KComObject();
            _XFastDeallocate(this);
        }
        return n;
    }

    ULONG refCount() const { return m_refs.load(); }

private:
    // T may clean up in finalRelease() while it is still whole (its virtuals still
    // reach this wrapper); references taken there cannot free it again.
    template <class U>
    static auto callFinalRelease(U* object, int) -> decltype(object->finalRelease(), void())
    {
        object->finalRelease();
    }
    template <class U> static void callFinalRelease(U*, long) {}

    template <class... Args> explicit KComObject(Args&&... args) : T(std::forward<Args>(args)...) {}
    ~KComObject() = default;

    typename ThreadModel::Counter m_refs{1};
};

} // namespace tmplhost
