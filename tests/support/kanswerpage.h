#pragma once

// A plug-in page opened through the service manager, as a page of the user's would be,
// whose scripts record every answer they are given: cb(tag) makes a page function that
// pushes {tag, text} onto window.answers.

#include "kmainwindow.h"
#include "scripthost/kxjstemplatebrowserwidget.h"
#include "servicemanager/kservicemanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QString>

namespace pagefakes
{

// Writes the page to path and opens it; the page's widget once loaded, or nullptr.
inline tmplhost::KxJsTemplateBrowserWidget*
loadAnswerPage(tmplhost::KServiceManager* manager, KxMainWindow* window, const QString& path)
{
    using tmplhost::KxJsTemplateBrowserWidget;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("<!doctype html><html><body><script>window.answers = [];"
            "function cb(tag) { return function (t) { answers.push({tag: tag, text: t}); }; }"
            "</script></body></html>");
    f.close();
    const auto before = window->pluginParentWidget()->findChildren<KxJsTemplateBrowserWidget*>();
    bool ok = false;
    QMetaObject::invokeMethod(manager, "loadJsFile", Q_RETURN_ARG(bool, ok), Q_ARG(QString, path));
    if (!ok)
        return nullptr;
    for (auto* w : window->pluginParentWidget()->findChildren<KxJsTemplateBrowserWidget*>())
        if (!before.contains(w)) {
            if (!QSignalSpy(w, &KxJsapiBrowserWidget::loadFinished).wait(15000))
                return nullptr;
            return w;
        }
    return nullptr;
}

// Closes what loadAnswerPage's test set up: the views go before the service manager and
// the application object.
inline void closeAnswerPage(tmplhost::KxJsTemplateBrowserWidget* page, KxMainWindow* window)
{
    delete page;
    delete window;
    tmplhost::KServiceManager::destroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace pagefakes
