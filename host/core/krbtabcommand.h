#pragma once
// A ribbon tab: a list command whose sub-commands are its groups of buttons.

#include "klistcommand.h"

class KRbTabCommand : public KListCommand
{
    Q_OBJECT
public:
    // mainWindow: the window the tab is for; parent: the list command of the tabs.
    KRbTabCommand(QObject* mainWindow, QObject* parent);
    ~KRbTabCommand() override;

    // A tab can always be clicked; a click selects it in the ribbon.
    bool isTriggerable() const override;

private:
    Q_DISABLE_COPY(KRbTabCommand)
};
