#pragma once
// A button of the template tab. Opens the privileges manager, in which the user switches off what
// add-in apps may do.

#include "ktriggercommand.h"

class KListCommand;
class KxMainWindow;

namespace tmplhost
{

class KAuthorizeCommand : public KTriggerCommand
{
    Q_OBJECT
    Q_DISABLE_COPY(KAuthorizeCommand)

public:
    KAuthorizeCommand(KxMainWindow* mainWindow, KListCommand* parent);
    ~KAuthorizeCommand() override;
};

} // namespace tmplhost
