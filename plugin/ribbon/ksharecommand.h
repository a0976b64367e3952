#pragma once
// A button of the template tab. Gives a link to the template's page in the template store.

#include "ribbon/ksharetemplatewidget.h"

#include "ktriggercommand.h"

#include <QPointer>

class KListCommand;
class KxMainWindow;

namespace tmplhost
{

class KFetchTemplateIdProxy;

class KShareCommand : public KTriggerCommand
{
    Q_OBJECT
    Q_DISABLE_COPY(KShareCommand)

public:
    KShareCommand(KxMainWindow* mainWindow, KListCommand* parent);
    ~KShareCommand() override;

    void onTriggered() override;

    // The pop-up while it is open; null otherwise.
    KShareTemplateWidget* shareWidget() const { return m_shareWidget; }
    KFetchTemplateIdProxy* fetchProxy() const { return m_fetchProxy; }

private slots:
    void onShareWidgetClose();
    void onFetchTemplateIdFinished(bool ok);
    void onShareWidgetRetry();

private:
    // Its main window may take the pop-up down with it.
    QPointer<KShareTemplateWidget> m_shareWidget;
    KFetchTemplateIdProxy* m_fetchProxy;
};

} // namespace tmplhost
