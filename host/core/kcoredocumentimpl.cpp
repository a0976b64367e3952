/*
 * Presents a workbook's file content through reference-counted interfaces. A document is built
 * from a path, by reading it, or from content already at hand, and keeps both. Property requests
 * copy the current list into a collection object, which in turn makes one object per item. Notify
 * filters are kept as bare pointers, and notifyFilters() passes codes to them.
 */
#include "kcoredocumentimpl.h"

#include "kunknownimpl.h"

#include <QFileInfo>

namespace
{

// The length is given explicitly, in UTF-16 units, so a NUL inside the text does not cut it short.
// The receiver owns the string and frees it with SysFreeString().
BSTR toBstr(const QString& s)
{
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.utf16()), uint32_t(s.size()));
}

class KDocumentProperty final : public KUnknownImpl<IKDocumentProperty>
{
public:
    explicit KDocumentProperty(const KCustomProperty& p) : m_p(p) {}
    HRESULT get_Name(BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = toBstr(m_p.name);
        return S_OK;
    }
    HRESULT get_Value(VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        // Sets VT_EMPTY without freeing old contents. A property of a type not listed below keeps
        // that and still returns S_OK.
        VariantInit(value);
        switch (m_p.type) {
        case VT_BSTR:
            value->vt = VT_BSTR;
            value->bstrVal = toBstr(m_p.value.toString());
            break;
        case VT_I4:
            value->vt = VT_I4;
            value->lVal = m_p.value.toInt();
            break;
        case VT_R8:
            value->vt = VT_R8;
            value->dblVal = m_p.value.toDouble();
            break;
        case VT_BOOL:
            value->vt = VT_BOOL;
            value->boolVal = m_p.value.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_DATE:
            value->vt = VT_DATE;
            // A date travels as a double, the form VT_DATE uses.
            value->date = m_p.value.toDouble();
            break;
        default:
            break;
        }
        return S_OK;
    }

private:
    ~KDocumentProperty() override = default;
    KCustomProperty m_p;
};

// A snapshot of the properties at the time it was asked for, as a collection object
// handed out by the automation layer is.
class KDocumentProperties final : public KUnknownImpl<IKDocumentProperties>
{
public:
    explicit KDocumentProperties(const QVector<KCustomProperty>& p) : m_props(p) {}
    HRESULT get_Count(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = LONG(m_props.size());
        return S_OK;
    }
    HRESULT get_Item(VARIANT index, IKDocumentProperty** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        // Positions count from 1: with three properties, index 3 reads element 2, while 0 and 4
        // give DISP_E_BADINDEX.
        int64_t i = 0;
        switch (index.vt) {
        case VT_I4:
        case VT_INT:
            i = index.lVal;
            break;
        case VT_I2:
            i = index.iVal;
            break;
        default:
            return DISP_E_BADINDEX;
        }
        if (i < 1 || i > m_props.size())
            return DISP_E_BADINDEX;
        *item = new KDocumentProperty(m_props.at(int(i - 1)));
        return S_OK;
    }

private:
    ~KDocumentProperties() override = default;
    QVector<KCustomProperty> m_props;
};

} // namespace

KCoreDocument* KCoreDocument::open(const QString& path, QString* error)
{
    // On failure no document is made, and the reader has the caller's error pointer to report
    // through.
    KXlsxContent content;
    if (!KXlsxReader::read(path, &content, error))
        return nullptr;
    return new KCoreDocument(path, content);
}

KCoreDocument* KCoreDocument::fromContent(const QString& path, const KXlsxContent& content)
{
    return new KCoreDocument(path, content);
}

KCoreDocument::KCoreDocument(const QString& path, const KXlsxContent& content)
    : m_path(path), m_content(content)
{
}

KCoreDocument::~KCoreDocument() = default;

HRESULT KCoreDocument::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // Only IUnknown is answered; the document interfaces cannot be reached by this route.
    if (IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG KCoreDocument::AddRef()
{
    return ++m_refs;
}

ULONG KCoreDocument::Release()
{
    // The count is copied to a local because the member is gone once the object deletes itself.
    ULONG n = --m_refs;
    if (n == 0)
        delete this;
    return n;
}

HRESULT KCoreDocument::get_CustomDocumentProperties(IKDocumentProperties** properties)
{
    if (!properties)
        return E_POINTER;
    *properties = new KDocumentProperties(m_content.properties);
    return S_OK;
}

HRESULT KCoreDocument::get_Name(BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = toBstr(fileName());
    return S_OK;
}

HRESULT KCoreDocument::get_FullName(BSTR* path)
{
    if (!path)
        return E_POINTER;
    *path = toBstr(m_path);
    return S_OK;
}

HRESULT KCoreDocument::registerNotifyFilter(IKCoreNotifyFilter* filter)
{
    if (!filter)
        return E_POINTER;
    if (!m_filters.contains(filter))
        m_filters.append(filter);
    return S_OK;
}

HRESULT KCoreDocument::unregisterNotifyFilter(IKCoreNotifyFilter* filter)
{
    // S_FALSE means it was not registered. Only addresses are compared, so the filter is not
    // called.
    return m_filters.removeAll(filter) ? S_OK : S_FALSE;
}

QString KCoreDocument::fileName() const
{
    return QFileInfo(m_path).fileName();
}

void KCoreDocument::setCustomProperties(const QVector<KCustomProperty>& properties)
{
    // Collections handed out earlier keep their own copy and do not see the new list.
    m_content.properties = properties;
}

void KCoreDocument::notifyFilters(int code)
{
    // Filters unregister from inside notify(): walk a snapshot, skip those gone.
    const auto snapshot = m_filters;
    // Holds the document through the walk: a filter may release the last outside reference inside
    // notify(), and m_filters is still needed after that.
    AddRef();
    for (IKCoreNotifyFilter* f : snapshot) {
        // A filter that an earlier one unregistered may already be destroyed, so it must not be
        // called. One registered during the walk is not in the snapshot and misses this code.
        if (!m_filters.contains(f))
            continue;
        // Zero means the filter wants no more notifications.
        if (f->notify(code, this) == 0)
            m_filters.removeAll(f);
    }
    Release();
}

QString coreDocumentKey(IKCoreDocument* document)
{
    // The address in decimal, "0" for null. It identifies a document only while that document
    // lives, since memory can be reused.
    return QString::number(quintptr(document));
}
