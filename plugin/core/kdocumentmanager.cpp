/*
 * Answers which template a workbook came from by scanning its custom properties once and caching
 * the result under the workbook's address. The registry is created on first use as a child of the
 * application object and registers itself as a notify filter on each workbook it caches. The close
 * notification removes the entry, which keeps a reused address from finding an old answer. When
 * the application quits, the registry pointer is cleared first and the object is deleted later.
 */
#include "core/kdocumentmanager.h"

#include "kapplication.h"
#include "kappskin.h"

#include <QCoreApplication>

namespace tmplhost
{

const char16_t kTemplateIdPropertyName[] = u"ZEOOpalTemplateID";

namespace
{

KDocumentManager* s_registry = nullptr;

// The address serves purely as a map key and is not followed; a null workbook gets key 0.
quintptr keyOf(const IKCoreDocument* workbook)
{
    return reinterpret_cast<quintptr>(workbook);
}

// An exact, case-sensitive match. SysStringLen counts embedded zeros, so a name that merely begins
// with the wanted text fails on length.
bool isTemplateIdName(BSTR name)
{
    const uint32_t expected = oleStrLen(kTemplateIdPropertyName);
    if (!name || SysStringLen(name) != expected)
        return false;
    for (uint32_t i = 0; i < expected; ++i)
        if (name[i] != kTemplateIdPropertyName[i])
            return false;
    return true;
}

} // namespace

KDocumentManager* KDocumentManager::instance()
{
    if (!s_registry)
        s_registry = new KDocumentManager(QCoreApplication::instance());
    return s_registry;
}

KDocumentManager::KDocumentManager(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &KDocumentManager::onAppQuit);
}

KDocumentManager::~KDocumentManager()
{
    // The open workbooks hold us as a filter without a reference. Once the application
    // object is gone the host has released its workbooks already: leave them alone.
    if (QCoreApplication::instance())
        for (const Entry& entry : qAsConst(m_templateIds))
            if (entry.workbook)
                entry.workbook->unregisterNotifyFilter(this);
    // Another registry may have been created since onAppQuit cleared the pointer; that one must
    // stay.
    if (s_registry == this)
        s_registry = nullptr;
}

void KDocumentManager::onAppQuit()
{
    if (s_registry == this)
        s_registry = nullptr;
    deleteLater();
}

QString KDocumentManager::templateId(IKCoreDocument* workbook)
{
    const quintptr key = keyOf(workbook);
    const auto it = m_templateIds.constFind(key);
    if (it != m_templateIds.cend())
        return it->templateId;

    // The workbook pointer is stored only if the registration succeeded, so the destructor
    // unregisters just the filters that were really set. The entry is inserted either way, which
    // makes an empty id count as an answer too.
    Entry entry;
    entry.templateId = readTemplateIdProperty(workbook);
    if (workbook && SUCCEEDED(workbook->registerNotifyFilter(this)))
        entry.workbook = workbook;
    m_templateIds.insert(key, entry);
    return entry.templateId;
}

bool KDocumentManager::hasEntry(IKCoreDocument* workbook) const
{
    return m_templateIds.contains(keyOf(workbook));
}

int KDocumentManager::notify(int code, IKCoreObject* object)
{
    if (code != kCoreNotifyClose || !object || object->getKind() != kCoreKindWorkbook)
        return 1;
    // Cast to the type templateId() was given before the key is made, so that both keys come from
    // the same pointer value.
    auto* workbook = static_cast<IKCoreDocument*>(object);
    m_templateIds.remove(keyOf(workbook));
    // The workbook is going away; nothing more to hear from it.
    return 0;
}

QString templateIdOfWorkbook(IKCoreDocument* workbook)
{
    return KDocumentManager::instance()->templateId(workbook);
}

QString activeTemplateId()
{
    IKCoreApplication* core = KxApplication::coreApplication();
    return core ? templateIdOfWorkbook(core->getActiveDocument()) : QString();
}

// Every interface, string and variant obtained here is released on each path, including the early
// end of the loop. Failed calls are treated as a missing property.
QString readTemplateIdProperty(IKCoreDocument* workbook)
{
    if (QCoreApplication::applicationName() != QLatin1String("sheetapp") || !workbook)
        return QString();

    IKDocumentProperties* properties = nullptr;
    if (FAILED(workbook->get_CustomDocumentProperties(&properties)) || !properties)
        return QString();

    QString candidate;
    LONG count = 0;
    if (FAILED(properties->get_Count(&count)))
        count = 0;
    // The collection counts from 1. An item that cannot be fetched is skipped, not taken as the
    // end.
    for (LONG i = 1; i <= count; ++i) {
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = i;
        IKDocumentProperty* item = nullptr;
        const HRESULT hr = properties->get_Item(index, &item);
        VariantClear(&index);
        if (FAILED(hr) || !item)
            continue;

        BSTR name = nullptr;
        const bool matches = SUCCEEDED(item->get_Name(&name)) && isTemplateIdName(name);
        SysFreeString(name);
        if (matches) {
            VARIANT value;
            VariantInit(&value);
            // The text is copied into candidate before VariantClear frees the string. The first
            // property with the right name ends the search even when its value is not a string.
            if (SUCCEEDED(item->get_Value(&value)) && value.vt == VT_BSTR && value.bstrVal)
                candidate = QString::fromUtf16(value.bstrVal);
            VariantClear(&value);
            item->Release();
            break;
        }
        item->Release();
    }
    properties->Release();

    bool ok = false;
    // Only a decimal int above 100000 counts: "100001" passes, while "100000", "12ab" and
    // "99999999999" (too large for an int) give an empty string. The stored text is returned, not
    // the parsed number.
    if (!candidate.isEmpty() && candidate.toInt(&ok, 10) > 100000 && ok)
        return candidate;
    return QString();
}

bool isDarkSkin()
{
    // Without a skin object the answer is false.
    KAppSkin* skin = KApplication::skin();
    return skin && skin->getCurSkinName().endsWith(QLatin1String("_dark"));
}

} // namespace tmplhost
