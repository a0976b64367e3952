#include "ribbon/kauthorizecommand.h"

#include "kapplication.h"
#include "klistcommand.h"
#include "kmainwindow.h"

namespace tmplhost
{

KAuthorizeCommand::KAuthorizeCommand(KxMainWindow* mainWindow, KListCommand* parent)
    : KTriggerCommand(mainWindow, parent)
{
    setIcon(KApplication::loadIcon(QStringLiteral("TmplHost/authorize")));
    setText(tr("Authorize Management"));
    setProperty("tipTitle", tr("Authorize Management"));
    setProperty(
        "tipContent",
        tr("Used to manage related authority authorization, which can be closed at any time."));
}

KAuthorizeCommand::~KAuthorizeCommand() = default;

} // namespace tmplhost
