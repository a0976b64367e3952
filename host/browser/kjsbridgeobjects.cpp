/*
 * Carries an extension's calls back to the page function it holds, trying the direct text routes
 * before JSON wire values, and sends nothing once that function's document has gone.
 */
#include "kjsbridgeobjects.h"

#include "kjsbridgepage.h"
#include "kjsvariant.h"

#include <QJsonArray>

namespace
{
std::atomic<int> g_liveCallbacks{0};
} // namespace

KJsCallback::KJsCallback(KJsBridgePage* page, quint64 doc, qint64 id)
    : m_page(page), m_doc(doc), m_id(id)
{
    ++g_liveCallbacks;
}

KJsCallback::~KJsCallback()
{
    // No serial check is needed here, since dropCallback ignores a document that is no longer
    // current.
    if (m_page)
        m_page->dropCallback(m_doc, m_id);
    --g_liveCallbacks;
}

int KJsCallback::liveCount()
{
    return g_liveCallbacks;
}

HRESULT KJsCallback::call(VARIANT* args, int count)
{
    if (count < 0 || (count > 0 && !args))
        return E_INVALIDARG;
    if (!m_page || m_page->documentSerial() != m_doc)
        return S_FALSE; // its document has gone
    // Refused for a non-string argument or during a page call; dispatchCallback then queues the
    // wire values for that call's reply.
    if (m_page->dispatchCallbackTexts(m_doc, m_id, args, count))
        return S_OK;
    QJsonArray wire;
    for (int i = 0; i < count; ++i)
        wire.append(kjs::wireFromVariant(args[i]));
    m_page->dispatchCallback(m_doc, m_id, wire);
    return S_OK;
}

HRESULT KJsCallback::callWithString(const QString& text)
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
    // Set only after the allocation succeeds, so the early return leaves an empty VARIANT with
    // nothing to clear.
    arg.vt = VT_BSTR;
    const HRESULT hr = call(&arg, 1);
    VariantClear(&arg);
    return hr;
}
