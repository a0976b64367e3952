/*
 * Collects the methods an extension declares into a reference-counted template, and passes that
 * template to KJsBridgePage when it is bound to a page context. createTemplate lends the handler a
 * builder that writes straight into the template's own method list, and each entry the builder
 * returns appends parameter kinds to its method there. Declaring happens inside initTemplate, so a
 * template reaches the caller only after its handler has reported success.
 */
#include "kjsextensionfactory.h"

#include "kjsbridgepage.h"

#include <memory>
#include <vector>

namespace
{

std::atomic<int> g_liveTemplates{0};

class KJsMethodEntry final : public IKJsMethodEntry
{
public:
    KJsMethodEntry(QVector<KJsMethodDecl>* methods, int index) : m_methods(methods), m_index(index)
    {
    }
    HRESULT addParam(int typeCode, int, int kind) override
    {
        // Every parameter crosses as a VARIANT; anything else the bridge cannot carry.
        if (typeCode != KJS_PARAM_VARIANT ||
            (kind != KJS_PARAM_VALUE && kind != KJS_PARAM_CALLBACK))
            return E_INVALIDARG;
        (*m_methods)[m_index].paramKinds.append(kind);
        return S_OK;
    }

private:
    QVector<KJsMethodDecl>* m_methods;
    // An index rather than a pointer to the declaration, because the next addMethod may reallocate
    // the vector and move the declarations already in it.
    int m_index;
};

class KJsMethodTableBuilder final : public IKJsMethodTableBuilder
{
public:
    explicit KJsMethodTableBuilder(QVector<KJsMethodDecl>* methods) : m_methods(methods) {}
    IKJsMethodEntry* addMethod(const OLECHAR* name, int, int methodId) override
    {
        // A null name is read as an empty one, so both get a null entry and declare nothing.
        const QString text = QString::fromUtf16(name ? name : u"");
        if (text.isEmpty())
            return nullptr;
        for (const KJsMethodDecl& m : qAsConst(*m_methods))
            if (m.name == text)
                return nullptr; // a page object cannot have two methods of one name
        KJsMethodDecl decl;
        decl.name = text;
        decl.id = methodId;
        m_methods->append(decl);
        // Entries are handed out as pointers: keep each one where it is.
        m_entries.emplace_back(new KJsMethodEntry(m_methods, m_methods->size() - 1));
        return m_entries.back().get();
    }

private:
    QVector<KJsMethodDecl>* m_methods;
    std::vector<std::unique_ptr<KJsMethodEntry>> m_entries;
};

} // namespace

KJsExtentionTemplate::KJsExtentionTemplate(IJSExtentionTemplateHandler* handler)
    : m_handler(handler)
{
    if (m_handler)
        m_handler->AddRef();
    ++g_liveTemplates;
}

KJsExtentionTemplate::~KJsExtentionTemplate()
{
    if (m_handler)
        m_handler->Release();
    --g_liveTemplates;
}

int KJsExtentionTemplate::liveCount()
{
    return g_liveTemplates;
}

HRESULT KJsExtentionTemplate::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IKJsExtentionTemplate) {
        *ppv = static_cast<IKJsExtentionTemplate*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG KJsExtentionTemplate::AddRef()
{
    return ++m_refs;
}

ULONG KJsExtentionTemplate::Release()
{
    // The count is kept in a local because m_refs is gone once the object has deleted itself.
    const ULONG n = --m_refs;
    if (n == 0)
        delete this;
    return n;
}

HRESULT KJsExtentionTemplate::bindObject(IJSExtentionObjectHandler* object,
                                         KJsContextHandle context)
{
    if (!object || !context)
        return E_POINTER;
    return KJsBridgePage::bindObject(context, this, object);
}

KJsExtentionFactory* KJsExtentionFactory::instance()
{
    static KJsExtentionFactory factory;
    return &factory;
}

HRESULT KJsExtentionFactory::createTemplate(IJSExtentionTemplateHandler* handler,
                                            IKJsExtentionTemplate** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!handler)
        return E_POINTER;
    // The template starts with one reference. On success it passes to the caller through *out; on
    // failure the Release below drops it, which deletes the template and lets go of the handler.
    auto* tpl = new KJsExtentionTemplate(handler);
    HRESULT hr;
    {
        // The inner block ends the builder and its entries, which point into the template's
        // methods, before the template can be released.
        KJsMethodTableBuilder builder(&tpl->methods());
        hr = handler->initTemplate(&builder);
    }
    if (FAILED(hr)) {
        tpl->Release();
        return hr;
    }
    *out = tpl;
    return S_OK;
}
