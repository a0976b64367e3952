/*
 * Ties the task-pane item of a main window to the panes of its documents. The constructor sets the
 * item up and makes the content widget, which createExtendedWidget later hands over. update
 * matches the item's visibility to the active document, and trigger shows the item and has the
 * manager show the document's pane.
 */
#include "kxjstemplatetaskpanecommand.h"

#include "kapplication.h"
#include "kcoredocument.h"
#include "kjstemplatetaskpanemanager.h"
#include "kmainwindow.h"
#include "kxjstemplatetaskpanewidgets.h"

namespace tmplhost
{

KxJsTemplateTaskPaneCommand::KxJsTemplateTaskPaneCommand(KxMainWindow* window,
                                                         KJsTemplateTaskPaneManager* manager)
    : KxTaskPaneCommand(window, window), m_window(window), m_manager(manager)
{
    setIcon(KApplication::loadIcon(QStringLiteral("TmplHost/taskpane")));
    setText(tr("Zuzev Aredurad"));
    setAlias(QStringLiteral("TpZuzevAredurad"));
    setShortHint(tr("Zuzev Aredurad Short Hint"));
    setTaskpaneType(kZuzevAreduradPaneType);
    setDefaultVisible(true);
    setVisible(true);
    if (window)
        if (QWidget* parent = window->pluginParentWidget())
            m_content = new KxJsTemplateTaskPaneWidget(parent);
}

KxJsTemplateTaskPaneCommand::~KxJsTemplateTaskPaneCommand() = default;

QWidget* KxJsTemplateTaskPaneCommand::createExtendedWidget(QWidget* parent)
{
    // The one content widget is moved to the new parent, not made anew. It is null when the window
    // had no plug-in parent at construction, or once it has been deleted.
    if (m_content)
        m_content->setParent(parent);
    return m_content;
}

void KxJsTemplateTaskPaneCommand::update()
{
    if (!m_window || !m_manager)
        return;
    IKView* view = m_window->getActiveCoreView();
    IKCoreDocument* document = view ? view->getDocument() : nullptr;
    // Without an active document the visibility stays as it was.
    if (!document)
        return;
    const bool visible = m_manager->hasPane(document);
    if (visible != isVisible())
        setVisible(visible);
}

bool KxJsTemplateTaskPaneCommand::trigger()
{
    setVisible(true);
    const bool ran = KxTaskPaneCommand::trigger();
    if (m_window && m_manager) {
        IKView* view = m_window->getActiveCoreView();
        // Asked whatever the base class returned; without an active view the document is null.
        m_manager->showPaneForDocument(m_window, view ? view->getDocument() : nullptr);
    }
    return ran;
}

} // namespace tmplhost
