#pragma once

// A test's browser widget: loading its page, and putting the test's extension object
// into it as onJsObjectCreate does for the plug-in's own.

#include "kjsextension.h"
#include "kjsextensionfactory.h"
#include "kxjsapibrowserwidget.h"

#include <QSignalSpy>
#include <QString>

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

// Shows w and loads path in it; false when the page has not loaded within timeoutMs.
inline bool showAndLoad(KxJsapiBrowserWidget* w, const QString& path, int timeoutMs = 15000)
{
    w->show();
    QSignalSpy loaded(w, &KxJsapiBrowserWidget::loadFinished);
    w->setUrl(path);
    w->ensureBrowserCreated();
    return loaded.wait(timeoutMs);
}

} // namespace pagefakes
