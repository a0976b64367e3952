/*
 * Holds the panes of a window in a stack that shows one at a time, each pane being a browser that
 * fills it. showBrowser adds a pane when it is first shown and brings it to the front;
 * removeBrowser takes it out again.
 */
#include "kxjstemplatetaskpanewidgets.h"

#include "kxjstemplatebrowserwidget.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace tmplhost
{

KxJsTemplateTaskPaneBrowserWidget::KxJsTemplateTaskPaneBrowserWidget(QWidget* parent)
    : QWidget(parent), m_browser(new KxJsTemplateBrowserWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
}

KxJsTemplateTaskPaneBrowserWidget::~KxJsTemplateTaskPaneBrowserWidget() = default;

void KxJsTemplateTaskPaneBrowserWidget::setUrl(const QString& url)
{
    m_browser->setUrl(url);
}

KxJsTemplateTaskPaneWidget::KxJsTemplateTaskPaneWidget(QWidget* parent)
    : QWidget(parent), m_stack(new QStackedLayout(this))
{
}

KxJsTemplateTaskPaneWidget::~KxJsTemplateTaskPaneWidget() = default;

bool KxJsTemplateTaskPaneWidget::holds(KxJsTemplateTaskPaneBrowserWidget* pane) const
{
    return pane && m_stack->indexOf(pane) >= 0;
}

KxJsTemplateTaskPaneBrowserWidget* KxJsTemplateTaskPaneWidget::currentPane() const
{
    // Null when the stack is empty.
    return qobject_cast<KxJsTemplateTaskPaneBrowserWidget*>(m_stack->currentWidget());
}

void KxJsTemplateTaskPaneWidget::showBrowser(KxJsTemplateTaskPaneBrowserWidget* pane)
{
    if (!pane)
        return;
    // Adding also makes the pane a child of this widget; the check keeps it from entering the
    // stack twice.
    if (!holds(pane))
        m_stack->addWidget(pane);
    if (m_stack->currentWidget() != pane)
        m_stack->setCurrentWidget(pane);
}

void KxJsTemplateTaskPaneWidget::removeBrowser(KxJsTemplateTaskPaneBrowserWidget* pane)
{
    // Takes the pane out of the layout without deleting it; it remains a child of this widget.
    if (holds(pane))
        m_stack->removeWidget(pane);
}

} // namespace tmplhost
