#pragma once
// Loads each plug-in of a folder: DIR/<name>/<name>.so. Loading runs the library's
// entry; plug-ins are never unloaded, since host commands, pages and queued deletions
// run their code until the process ends.

#include <QString>
#include <QStringList>

namespace KPluginLoader
{

// Loads every plug-in of dir in name order; each problem is one line on stderr and the
// rest still load. Returns the names loaded.
QStringList loadAll(const QString& dir);

} // namespace KPluginLoader
