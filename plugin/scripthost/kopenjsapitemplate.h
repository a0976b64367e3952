#pragma once
// Declares the methods of the page object "OpenPlatform" to the host's script layer.

#include "kjsextension.h"

namespace tmplhost
{

// One row of the page object's method table.
struct KOpenJSMethod {
    const char16_t* name;
    int id;
    int paramCount;
    int params[6]; // kinds: KJS_PARAM_VALUE or KJS_PARAM_CALLBACK
};

class KOpenJSApiTemplate : public IJSExtentionTemplateHandler
{
public:
    using Interface = IJSExtentionTemplateHandler;
    static const IID& interfaceId() { return IID_IJSExtentionTemplateHandler; }

    KOpenJSApiTemplate() = default;
    virtual ~KOpenJSApiTemplate() = default;

    HRESULT initTemplate(IKJsMethodTableBuilder* builder) override;

    // The whole table, in ascending id order.
    static const KOpenJSMethod* methods(int* count);
};

} // namespace tmplhost
