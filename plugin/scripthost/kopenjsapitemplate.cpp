/*
 * Declares each row of KOpenJSApi's method table to the host under the id that invoke later
 * receives, so declaration and dispatch share one source.
 */
#include "kopenjsapitemplate.h"

#include "kopenjsapi.h"

namespace tmplhost
{

HRESULT KOpenJSApiTemplate::initTemplate(IKJsMethodTableBuilder* builder)
{
    if (!builder)
        return E_POINTER;
    int count = 0;
    const KOpenJSMethod* methods = KOpenJSApi::methods(&count);
    for (int k = 0; k < count; ++k) {
        const KOpenJSMethod& m = methods[k];
        IKJsMethodEntry* entry = builder->addMethod(m.name, 0, int32_t(m.id));
        // A method without an entry is skipped; the rest are still declared.
        if (!entry)
            continue;
        for (int i = 0; i < m.paramCount; ++i)
            entry->addParam(KJS_PARAM_VARIANT, 0, m.declaredKind(i));
    }
    return S_OK;
}

} // namespace tmplhost
