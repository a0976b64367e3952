#pragma once
// The plug-in's browser widget: every trusted page it shows gets "OpenPlatform".

#include "kopenurllimiter.h"
#include "kxjsapibrowserwidget.h"

namespace tmplhost
{

class KxJsTemplateBrowserWidget : public KxJsapiBrowserWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KxJsTemplateBrowserWidget)

public:
    explicit KxJsTemplateBrowserWidget(QWidget* parent = nullptr);
    ~KxJsTemplateBrowserWidget() override;

    // "OpenWebUrl" of every document this widget shows, counted together: a page
    // that reloads itself starts no new count.
    KOpenUrlLimiter& openUrlLimiter() { return m_openUrlLimiter; }

protected:
    void onJsObjectCreate(const KxJsFrameInfo* frame, QString& objectName,
                          KJsContextHandle context) override;
    // Only main frames of trusted origins: a site the page links to must not read the
    // user's data through the object.
    void onJsObjectWanted(const KxJsFrameInfo& frame, const QUrl& url, bool& wanted) override;

private:
    KOpenUrlLimiter m_openUrlLimiter;
};

} // namespace tmplhost
