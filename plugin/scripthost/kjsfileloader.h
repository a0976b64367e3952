#pragma once
// The loader behind "TmplHostService"'s loadJsFile.

#include <QString>

namespace tmplhost
{

// Opens fileName (or the "debug_url" setting, when set) in a new browser widget of the
// current main window. False when there is no main window or it has no parent widget
// for plug-in windows.
bool loadJsFileInBrowser(const QString& fileName);

} // namespace tmplhost
