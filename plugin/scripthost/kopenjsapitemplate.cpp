/*
 * Publishes the page object's method table to the script host. initTemplate walks the static rows
 * and adds each as a method with its id, then its parameters in the order the script passes them.
 * methods gives out the same array, so its readers see the rows that initTemplate registers from.
 */
#include "kopenjsapitemplate.h"

namespace tmplhost
{

namespace
{
constexpr int V = KJS_PARAM_VALUE;
constexpr int C = KJS_PARAM_CALLBACK;

// Ids 5 and 6 are not used.
const KOpenJSMethod kMethods[] = {
    {u"GetUserInfoAsync", 0, 1, {C}},
    {u"IsLogin", 1, 0, {}},
    {u"Login", 2, 0, {}},
    {u"CreateTaskPane", 3, 1, {V}},
    {u"OpenWebUrl", 4, 1, {V}},
    {u"GetSystemInfo", 7, 1, {C}},
    {u"OnThemeChange", 8, 1, {C}},
    {u"OffThemeChange", 9, 0, {}},
    {u"IsDataStoreLogined", 10, 1, {C}},
    {u"LoginDataStore", 11, 2, {V, C}},
    {u"GetDataStoreFuncs", 12, 2, {V, C}},
    {u"SearchDataStore", 13, 5, {V, V, V, V, C}},
    {u"GetDataStorePrivilegeInfo", 14, 2, {V, C}},
    {u"GetDataStoreFuncsData", 15, 4, {V, V, V, C}},
    {u"GetDataStoreFuncsDataByTime", 16, 6, {V, V, V, V, V, C}},
};
} // namespace

const KOpenJSMethod* KOpenJSApiTemplate::methods(int* count)
{
    if (count)
        *count = int(sizeof(kMethods) / sizeof(kMethods[0]));
    return kMethods;
}

HRESULT KOpenJSApiTemplate::initTemplate(IKJsMethodTableBuilder* builder)
{
    if (!builder)
        return E_POINTER;
    for (const KOpenJSMethod& m : kMethods) {
        IKJsMethodEntry* entry = builder->addMethod(m.name, 0, m.id);
        // A method the host does not take is left out, and the rest still register; the result is
        // S_OK even then.
        if (!entry)
            continue;
        // Just the first paramCount kinds are read: SearchDataStore adds four values, then a
        // callback, and its sixth place stays zero.
        for (int i = 0; i < m.paramCount; ++i)
            entry->addParam(KJS_PARAM_VARIANT, 0, m.params[i]);
    }
    return S_OK;
}

} // namespace tmplhost
