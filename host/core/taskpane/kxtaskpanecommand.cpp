/*
 * Triggering runs the command's own action first and then activates its item in the window's
 * container, if there is one; subclasses override clone() and createExtendedWidget() to offer a
 * copy or content.
 */
#include "kxtaskpanecommand.h"

#include "kmainwindow.h"
#include "kxtaskpanecontainer.h"

KxTaskPaneCommand::KxTaskPaneCommand(QObject* host, QObject* parent) : KTriggerCommand(host, parent)
{
}

KxTaskPaneCommand::~KxTaskPaneCommand() = default;

KxTaskPaneCommand* KxTaskPaneCommand::clone()
{
    return nullptr;
}

bool KxTaskPaneCommand::trigger()
{
    const bool ran = KTriggerCommand::trigger();
    if (KxMainWindow* window = mainWindow())
        if (KxTaskPaneContainer* container = window->taskpaneContainer())
            container->activateItem(this);
    // Activation does not affect the result.
    return ran;
}

QWidget* KxTaskPaneCommand::createExtendedWidget(QWidget*)
{
    return nullptr;
}
