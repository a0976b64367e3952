/*
 * Builds a ribbon tab with one group of three commands and ties its visibility and click event to
 * the template id of the workbook in the active view. update(), isTriggerable() and onTriggered()
 * each look that workbook up again through activeWorkbook(), so no document is remembered between
 * calls and a change of view counts from the next call on.
 */
#include "ribbon/kzuzevareduradtabcommand.h"

#include "core/kdocumentmanager.h"
#include "core/ktelemetry.h"
#include "ribbon/kfeedbackcommand.h"
#include "ribbon/ksharecommand.h"

#include "kcoredocument.h"
#include "klistcommand.h"
#include "kmainwindow.h"

#include <QVariant>

namespace tmplhost
{

KZuzevAreduradTabCommand::KZuzevAreduradTabCommand(KxMainWindow* mainWindow, KListCommand* parent,
                                                   const KAuthManagerSource& authManager)
    : KRbTabCommand(mainWindow, parent), m_mainWindow(mainWindow)
{
    setText(tr("Zuzev Aredurad"));
    // Hidden until the host's first update() finds a template id.
    setVisible(false);
    // installTab() reads this property back as the key for the window's commands, so it must be
    // set before the constructor ends.
    setProperty("id", QString::fromLatin1(tabId()));

    auto* group = new KListCommand(mainWindow, parent);
    addSubCommand(group);
    group->addSubCommand(new KAuthorizeCommand(mainWindow, parent, authManager));
    group->addSubCommand(new KShareCommand(mainWindow, parent));
    group->addSubCommand(new KFeedBackCommand(mainWindow, parent));
}

KZuzevAreduradTabCommand::~KZuzevAreduradTabCommand() = default;

IKCoreDocument* KZuzevAreduradTabCommand::activeWorkbook() const
{
    if (!m_mainWindow)
        return nullptr;
    IKView* view = m_mainWindow->getActiveCoreView();
    if (!view)
        return nullptr;
    // The reference holds the view only while it is asked for its document; callers use the
    // returned pointer at once and do not store it.
    view->AddRef();
    IKCoreDocument* document = view->getDocument();
    view->Release();
    return document;
}

bool KZuzevAreduradTabCommand::hasTemplateId() const
{
    return !templateIdOfWorkbook(activeWorkbook()).isEmpty();
}

bool KZuzevAreduradTabCommand::isTriggerable() const
{
    return hasTemplateId();
}

void KZuzevAreduradTabCommand::update()
{
    setVisible(hasTemplateId());
}

void KZuzevAreduradTabCommand::onTriggered()
{
    postZuzevAreduradEvent(QStringLiteral("ribbonclick"), "ribbon_name",
                           QStringLiteral("zuzevaredurad"), templateIdOfWorkbook(activeWorkbook()));
}

} // namespace tmplhost
