/*
 * Opens the share pop-up for the active template and feeds it the result of a store id lookup.
 * onTriggered() replaces an earlier pop-up, shows the loading page and starts the lookup;
 * onFetchTemplateIdFinished() then picks the page to show. The pop-up's own signals lead back here
 * for a retry or a close. m_shareWidget links these steps: while it is null, lookup results are
 * ignored.
 */
#include "ribbon/ksharecommand.h"
#include "ribbon/kdeferredicon.h"

#include "core/kdocumentmanager.h"
#include "core/ktelemetry.h"
#include "ribbon/kfetchtemplateidproxy.h"
#include "ribbon/ksharetemplatewidget.h"

#include "kapplication.h"
#include "klistcommand.h"
#include "kmainwindow.h"

namespace tmplhost
{

KShareCommand::KShareCommand(KxMainWindow* mainWindow, KListCommand* parent)
    : KTriggerCommand(mainWindow, parent), m_fetchProxy(new KFetchTemplateIdProxy(this))
{
    // Read when the button is first drawn: the tab is not open at start-up.
    setIcon(deferredHostIcon(QStringLiteral("TmplHost/share")));
    setText(tr("Share Template"));
    setProperty("tipTitle", tr("Share Template"));
    setProperty("tipContent", tr("The template download link can be sent to others."));
    connect(m_fetchProxy, &KFetchTemplateIdProxy::fetchTemplateIdFinished, this,
            &KShareCommand::onFetchTemplateIdFinished);
}

KShareCommand::~KShareCommand()
{
    m_fetchProxy->cancel();
    // The pointer is null if the main window has already destroyed the pop-up, and deleting null
    // does nothing.
    delete m_shareWidget.data();
}

void KShareCommand::onTriggered()
{
    const QString id = activeTemplateId();
    if (id.isEmpty())
        return;
    postZuzevAreduradEvent(QStringLiteral("ribbonbtnclick"), "button_name", QStringLiteral("share"),
                           id);
    // One pop-up at a time: an earlier one (only a script can reach it past the modal
    // pop-up) goes with its lookup.
    if (KShareTemplateWidget* old = m_shareWidget.data()) {
        // Disconnected first because close() emits colse_sig, which would otherwise run
        // onShareWidgetClose() for the pop-up being replaced.
        old->disconnect(this);
        m_fetchProxy->cancel();
        old->close();
        old->deleteLater();
    }
    auto* widget = new KShareTemplateWidget(id, KxApplication::currentMainWindow());
    m_shareWidget = widget;
    connect(widget, &KShareTemplateWidget::colse_sig, this, &KShareCommand::onShareWidgetClose);
    connect(widget, &KShareTemplateWidget::retry_sig, this, &KShareCommand::onShareWidgetRetry);
    widget->showLoading();
    m_fetchProxy->fetchTemplateId(id);
}

void KShareCommand::onFetchTemplateIdFinished(bool ok)
{
    if (!m_shareWidget)
        return;
    // A lookup that succeeds with store id 0 also leads to the warning page.
    if (ok && m_fetchProxy->storeTemplateId() != 0)
        m_shareWidget->showShare(m_fetchProxy->storeTemplateId());
    else
        m_shareWidget->showException();
}

void KShareCommand::onShareWidgetRetry()
{
    const QString id = activeTemplateId();
    if (!id.isEmpty())
        m_fetchProxy->fetchTemplateId(id);
}

void KShareCommand::onShareWidgetClose()
{
    // The lookup was for this pop-up only.
    m_fetchProxy->cancel();
    // The signal comes from inside the pop-up's closeEvent(), so it must outlive this call.
    if (m_shareWidget)
        m_shareWidget->deleteLater();
    m_shareWidget = nullptr;
}

} // namespace tmplhost
