#pragma once
// An icon of the host's icon set that is read when it is first drawn or asked about,
// not when it is handed to a command: the ribbon's buttons of a tab nobody has opened
// yet cost nothing at start-up.

#include <QIcon>
#include <QString>

namespace tmplhost
{

// The same icon as KApplication::loadIcon(name), loaded on first use.
QIcon deferredHostIcon(const QString& name);

} // namespace tmplhost
