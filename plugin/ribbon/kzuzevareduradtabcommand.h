#pragma once
// The "Zuzev Aredurad" ribbon tab of one main window: shown while the workbook of the
// window's active view was made from a template.

#include "krbtabcommand.h"
#include "ribbon/kauthorizecommand.h"

#include <QPointer>

struct IKCoreDocument;
class KListCommand;
class KxMainWindow;

namespace tmplhost
{

class KZuzevAreduradTabCommand : public KRbTabCommand
{
    Q_OBJECT
    Q_DISABLE_COPY(KZuzevAreduradTabCommand)

public:
    static const char* tabId() { return "kreruroduvevidtab"; }

    // authManager: what Authorize Management follows and opens.
    KZuzevAreduradTabCommand(KxMainWindow* mainWindow, KListCommand* parent,
                             const KAuthManagerSource& authManager = {});
    ~KZuzevAreduradTabCommand() override;

    bool isTriggerable() const override;
    void update() override;
    void onTriggered() override;

    // The workbook of the window's active view, no reference kept; null without one.
    IKCoreDocument* activeWorkbook() const;
    bool hasTemplateId() const;

private:
    QPointer<KxMainWindow> m_mainWindow;
};

} // namespace tmplhost
