#pragma once

// A test's browser widget: loading its page, putting the test's extension object into
// it as onJsObjectCreate does for the plug-in's own, and running page script.

#include "kjsextension.h"
#include "kjsextensionfactory.h"
#include "kxjsapibrowserwidget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QString>
#include <QWebEnginePage>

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

// A widget that gives every page it loads a fresh Object, described by a fresh Template,
// under apiName ("TestApi" unless set).
template <typename Template, typename Object> class ExtensionWidget : public KxJsapiBrowserWidget
{
public:
    using KxJsapiBrowserWidget::KxJsapiBrowserWidget;
    void setApiName(const QString& name) { m_apiName = name; }

protected:
    void onJsObjectWanted(const KxJsFrameInfo&, const QUrl&, bool& wanted) override
    {
        wanted = true;
    }
    void onJsObjectCreate(const KxJsFrameInfo*, QString& name, KJsContextHandle context) override
    {
        name = m_apiName;
        bindExtension(new Template, new Object, context);
    }

private:
    QString m_apiName = QStringLiteral("TestApi");
};

// Runs script in the page's main world and waits for its value (invalid on time-out, or
// when the page goes meanwhile).
inline QVariant runScript(QWebEnginePage* page, const QString& script, int timeoutMs = 10000)
{
    QVariant result;
    bool done = false;
    QPointer<QWebEnginePage> guard(page);
    page->runJavaScript(script, [&result, &done](const QVariant& v) {
        result = v;
        done = true;
    });
    QElapsedTimer t;
    t.start();
    while (!done && guard && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result;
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
