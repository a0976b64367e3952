#include "opensdk/network/knetworkprocregistry.h"

#include <QMap>

namespace opensdk
{

namespace
{
// Built on first use and never destroyed: static initialisers of other files fill it
// in an order we do not control, and factories live for the whole process.
QMap<QString, INetworkProcFactory*>& registry()
{
    static auto* map = new QMap<QString, INetworkProcFactory*>;
    return *map;
}
} // namespace

bool registerNetworkProcFactory(const QString& name, INetworkProcFactory* factory)
{
    registry().insert(name, factory);
    return true;
}

INetworkProcFactory* networkProcFactory(const QString& name)
{
    return registry().value(name, nullptr);
}

QStringList networkProcNames()
{
    return registry().keys();
}

} // namespace opensdk
