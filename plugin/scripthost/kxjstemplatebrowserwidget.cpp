#include "kxjstemplatebrowserwidget.h"

#include "kjsfileloader.h"

#include "kapplication.h"
#include "kmainwindow.h"
#include "kpluginssettings.h"
#include "kregisteropenplatform.h"
#include "ktrustedorigins.h"

namespace tmplhost
{

KxJsTemplateBrowserWidget::KxJsTemplateBrowserWidget(QWidget* parent) : KxJsapiBrowserWidget(parent)
{
}

KxJsTemplateBrowserWidget::~KxJsTemplateBrowserWidget() = default;

void KxJsTemplateBrowserWidget::onJsObjectCreate(const KxJsFrameInfo*, QString& objectName,
                                                 KJsContextHandle context)
{
    objectName = QStringLiteral("OpenPlatform");
    registerOpenPlatform(context, this);
}

void KxJsTemplateBrowserWidget::onJsObjectWanted(const KxJsFrameInfo& frame, const QUrl& url,
                                                 bool& wanted)
{
    wanted = isTrustedDocument(this->url(), frame, url);
    // Said once, at the document's start, in place of a missing object to puzzle over.
    if (!wanted && frame.mainFrame && url.scheme() != QLatin1String("about") &&
        url.scheme() != QLatin1String("chrome-error"))
        reportToConsole(notOfferedLine(this->url(), frame, url));
}

bool loadJsFileInBrowser(const QString& fileName)
{
    KxMainWindow* mainWindow = KxApplication::currentMainWindow();
    if (!mainWindow)
        return false;
    QWidget* parent = mainWindow->pluginParentWidget();
    if (!parent)
        return false;
    // The Qt parent owns the widget and deletes it with itself.
    auto* widget = new KxJsTemplateBrowserWidget(parent);
    QString address = fileName;
    {
        KPluginsSettings settings;
        settings.beginGroup(QStringLiteral("tmplhostopts"));
        const QString debugUrl = settings.value(QStringLiteral("debug_url"), QString()).toString();
        if (!debugUrl.isEmpty())
            address = debugUrl;
    }
    widget->setUrl(address);
    widget->ensureBrowserCreated();
    // Tells that the widget was made and given its address, not that the page has loaded.
    return true;
}

} // namespace tmplhost
