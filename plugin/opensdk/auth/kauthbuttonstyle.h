#pragma once
// Style sheets shared by the authorization dialogs, filled from the theme so the
// buttons and labels follow the light and the dark skin.

#include <QString>

namespace opensdk
{

// A push button of theme class themeClass: font, corner radius, background and text
// colour for normal, hover, pressed and disabled, and its border. A state the theme
// does not colour looks like the normal one.
QString buttonStyle(const QString& themeClass);

// A plain text label: the text font's pixel size and the text colour (black when the
// theme has none) of themeClass.
QString labelStyle(const QString& themeClass);

} // namespace opensdk
