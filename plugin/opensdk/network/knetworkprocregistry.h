#pragma once
// Process-wide map from procedure name to factory. The procedures' source files fill
// it from static initialisers, before any request can be made.

#include "opensdk/network/inetworkproc.h"

#include <QString>
#include <QStringList>

namespace opensdk
{

// Registers factory under name (a second registration replaces the first); returns
// true so that it can initialise a static.
bool registerNetworkProcFactory(const QString& name, INetworkProcFactory* factory);
// Null when no factory has that name.
INetworkProcFactory* networkProcFactory(const QString& name);
QStringList networkProcNames();

} // namespace opensdk
