#pragma once
// Two-step theme lookups of the frame family: the theme class an object carries (a
// plug-in's "KAuthConfirmTitleBar"), then the frame's own class ("KFrameTitleBar"),
// then the built-in default.

#include "kdrawhelper.h"
#include "klitestyle.h"

namespace KFrameTheme
{

inline QColor color(const QString& cls, const QString& base, const QString& prop, const QColor& def)
{
    return KDrawHelper::getColorFromTheme(cls, prop,
                                          KDrawHelper::getColorFromTheme(base, prop, def));
}

inline int hint(const QString& cls, const QString& base, const QString& prop, int def)
{
    return KDrawHelper::getHintFromTheme(cls, prop, KDrawHelper::getHintFromTheme(base, prop, def));
}

// defaultPixelSize is device-independent; the result is scaled.
inline QFont font(const QString& cls, const QString& base, int defaultPixelSize)
{
    QFont def(KLiteStyle::defaultFontFamily());
    def.setPixelSize(KLiteStyle::dpiScaled(defaultPixelSize));
    const QString prop = QLatin1String(KDrawHelper::Prop_Text);
    return KDrawHelper::getFontFromThemeWithDpi(
        cls, prop, KDrawHelper::getFontFromThemeWithDpi(base, prop, def));
}

} // namespace KFrameTheme
