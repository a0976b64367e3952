#pragma once
// The open-platform app the plug-in speaks for: the data store's logins, the login code
// and the grants are all for this app.

#include <QString>

namespace tmplhost
{

inline QString pluginAppKey()
{
    return QStringLiteral("AK31415926BDFHJM");
}

} // namespace tmplhost
