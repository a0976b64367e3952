#pragma once

// Puts a test's extension object into a page, as a browser widget's onJsObjectCreate
// does for the plug-in's own.

#include "kjsextension.h"
#include "kjsextensionfactory.h"

namespace pagefakes
{

// Binds object into the page's context through a template that handler describes; takes
// over the caller's references to both (the template and the page keep their own).
inline void bindExtension(IJSExtentionTemplateHandler* handler, IJSExtentionObjectHandler* object,
                          KJsContextHandle context)
{
    IKJsExtentionTemplate* tpl = nullptr;
    KJsExtentionFactory::instance()->createTemplate(handler, &tpl);
    tpl->bindObject(object, context);
    object->Release();
    tpl->Release();
    handler->Release();
}

} // namespace pagefakes
