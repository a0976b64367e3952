/*
 * Keeps a ribbon tab triggerable at all times, whatever its state.
 */
#include "krbtabcommand.h"

KRbTabCommand::KRbTabCommand(QObject* mainWindow, QObject* parent)
    : KListCommand(mainWindow, parent)
{
}

KRbTabCommand::~KRbTabCommand() = default;

bool KRbTabCommand::isTriggerable() const
{
    return true;
}
