#pragma once
// Declares the methods of the page object "OpenPlatform" to the host's script layer.

#include "kjsextension.h"
#include "kopenjsmethod.h"

namespace tmplhost
{

class KOpenJSApiTemplate : public IJSExtentionTemplateHandler
{
public:
    using Interface = IJSExtentionTemplateHandler;
    static const IID& interfaceId() { return IID_IJSExtentionTemplateHandler; }

    KOpenJSApiTemplate() = default;
    virtual ~KOpenJSApiTemplate() = default;

    HRESULT initTemplate(IKJsMethodTableBuilder* builder) override;
};

} // namespace tmplhost
