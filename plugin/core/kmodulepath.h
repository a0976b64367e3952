#pragma once
// The folder that holds the plug-in's library, without a trailing separator. Written
// once when the library attaches; empty while the plug-in stays dormant.

#include <QString>

namespace tmplhost
{

void setModulePath(const QString& path);
const QString& modulePath();

// The module's folder from the path of the library file that contains address.
QString moduleFolderOf(const void* address);

} // namespace tmplhost
