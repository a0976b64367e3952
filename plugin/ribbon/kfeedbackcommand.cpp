#include "ribbon/kfeedbackcommand.h"

#include "kapplication.h"
#include "klistcommand.h"
#include "kmainwindow.h"

namespace tmplhost
{

KFeedBackCommand::KFeedBackCommand(KxMainWindow* mainWindow, KListCommand* parent)
    : KTriggerCommand(mainWindow, parent)
{
    setIcon(KApplication::loadIcon(QStringLiteral("TmplHost/feedback")));
    setText(tr("Feedback"));
    setProperty("tipTitle", tr("Feedback"));
    setProperty("tipContent", tr("Feedback on problems encountered."));
}

KFeedBackCommand::~KFeedBackCommand() = default;

} // namespace tmplhost
