#pragma once
// The fixed tables of app authorization: which scope a page method needs, and each
// scope's texts (list label, confirm description and title, translated) and its key
// in usage events (not translated). Built on first use and kept.

#include <QString>

namespace opensdk
{

// The scope a method needs; empty for an unknown or empty method.
QString scopeOfMethod(const QString& method);
// "scope.userInfo", "scope.cloudDrive" or "scope.localFile".
bool isKnownScope(const QString& scope);
// The texts are translated (context "QObject"). The label is "undefined" (not
// translated) for an unknown scope.
QString scopeLabel(const QString& scope);
// Empty for an unknown scope.
QString scopeDescription(const QString& scope);
QString scopeTitle(const QString& scope);
QString scopeEventKey(const QString& scope);

} // namespace opensdk
