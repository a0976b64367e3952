#include "ribbon/ksharecommand.h"

#include "kapplication.h"
#include "klistcommand.h"
#include "kmainwindow.h"

namespace tmplhost
{

KShareCommand::KShareCommand(KxMainWindow* mainWindow, KListCommand* parent)
    : KTriggerCommand(mainWindow, parent)
{
    setIcon(KApplication::loadIcon(QStringLiteral("TmplHost/share")));
    setText(tr("Share Template"));
    setProperty("tipTitle", tr("Share Template"));
    setProperty("tipContent", tr("The template download link can be sent to others."));
}

KShareCommand::~KShareCommand() = default;

} // namespace tmplhost
