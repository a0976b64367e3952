#pragma once
// A button of the template tab. Opens the feedback page for the product and this installation.

#include "ktriggercommand.h"

class KListCommand;
class KxMainWindow;

namespace tmplhost
{

class KFeedBackCommand : public KTriggerCommand
{
    Q_OBJECT
    Q_DISABLE_COPY(KFeedBackCommand)

public:
    KFeedBackCommand(KxMainWindow* mainWindow, KListCommand* parent);
    ~KFeedBackCommand() override;
};

} // namespace tmplhost
