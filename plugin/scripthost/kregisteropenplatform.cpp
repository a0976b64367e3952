/*
 * Builds the page object for one script context: the host's factory makes a template from a
 * method-table handler, and a new KOpenJSApi is bound to that template and the context. A step
 * that fails ends the work quietly, with the references taken so far released.
 */
#include "kregisteropenplatform.h"

#include "kapplication.h"
#include "kcomobject.h"
#include "kopenjsapi.h"
#include "kopenjsapitemplate.h"

namespace tmplhost
{

void registerOpenPlatform(KJsContextHandle context, KxJsTemplateBrowserWidget* widget)
{
    if (!context)
        return;
    IKCoreApplication* core = KxApplication::coreApplication();
    if (!core)
        return;
    IKJsExtentionFactory* factory = core->getJsExtentionFactory(0);
    if (!factory)
        return;
    auto* handler = KComObject<KOpenJSApiTemplate, KMultiThreadModel>::create();
    if (!handler)
        return;
    IKJsExtentionTemplate* tpl = nullptr;
    if (SUCCEEDED(factory->createTemplate(handler, &tpl)) && tpl) {
        if (auto* object = KComObject<KOpenJSApi, KMultiThreadModel>::create()) {
            // Set before binding, so that even the first call from the page finds its widget.
            object->setWidget(widget);
            tpl->bindObject(object, context);
            object->Release();
        }
        tpl->Release();
    }
    // Whatever the host keeps, it holds its own references.
    handler->Release();
}

} // namespace tmplhost
