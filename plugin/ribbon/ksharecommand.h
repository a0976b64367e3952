#pragma once
// A button of the template tab. Gives a link to the template's page in the template store.

#include "ktriggercommand.h"

class KListCommand;
class KxMainWindow;

namespace tmplhost
{

class KShareCommand : public KTriggerCommand
{
    Q_OBJECT
    Q_DISABLE_COPY(KShareCommand)

public:
    KShareCommand(KxMainWindow* mainWindow, KListCommand* parent);
    ~KShareCommand() override;
};

} // namespace tmplhost
