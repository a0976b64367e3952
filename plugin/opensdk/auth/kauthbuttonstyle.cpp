#include "kauthbuttonstyle.h"

#include "kdrawhelper.h"
#include "klitestyle.h"

#include <QFont>
#include <QFontInfo>

#include <algorithm>

namespace opensdk
{

namespace
{

QString prop(const char* name)
{
    return QString::fromLatin1(name);
}

// The pixel size of the theme's text font; a point-sized default font still gives
// a pixel size, so the sheet never says "-1px".
int textPixelSize(const QString& cls)
{
    const QFont def;
    const QFont font = KDrawHelper::getFontFromThemeWithDpi(cls, prop(KDrawHelper::Prop_Text), def);
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

} // namespace

QString buttonStyle(const QString& k)
{
    static const QString tmpl = QStringLiteral(
        "QPushButton{font-size:%1px;border-radius:%2px;font-family:'Microsoft "
        "YaHei';background-color:%3;color:%7;}QPushButton:hover{background-color:%4;color:%8}"
        "QPushButton:pressed{background-color:%5;color:%9}QPushButton:disabled{background-color:"
        "%6;color:%10}QPushButton{border-color: rgba(%11, %12, %13, %14);border-width: "
        "%15px;border-style: solid;}");
    const QString b = prop(KDrawHelper::Prop_Background);
    const QString t = prop(KDrawHelper::Prop_Text);
    const QColor background = KDrawHelper::getColorFromTheme(k, b, QColor(0x41, 0x7f, 0xf9));
    const QColor text = KDrawHelper::getColorFromTheme(k, t, QColor(0xff, 0xff, 0xff));
    auto state = [&k](const QString& base, const char* suffix, const QColor& def) {
        return KDrawHelper::getColorFromTheme(k, QStringLiteral("%1-").arg(base) + suffix, def)
            .name();
    };
    const QColor border =
        KDrawHelper::getColorFromTheme(k, prop(KDrawHelper::Prop_Border), Qt::white);
    const int radius = KLiteStyle::dpiScaled(
        KDrawHelper::getHintFromTheme(k, prop(KDrawHelper::Prop_BorderRadius), 3));
    const int borderWidth = KLiteStyle::dpiScaled(
        KDrawHelper::getHintFromTheme(k, prop(KDrawHelper::Prop_BorderWidth), 0));
    // A focused button is ringed in the theme's focus colour (its text colour by default,
    // which stands out from its background by construction): keyboard users see where
    // they are, as with the host's own buttons.
    const QColor focus = KDrawHelper::getColorFromTheme(k, QStringLiteral("focus"), text);
    const QString focusRule =
        QStringLiteral("QPushButton:focus{border-color: %1;border-width: %2px;}")
            .arg(focus.name())
            .arg(std::max(1, KLiteStyle::dpiScaled(2)));
    // QString::arg with more than nine markers: one call per marker, in order.
    return tmpl.arg(textPixelSize(k))
               .arg(radius)
               .arg(background.name())
               .arg(state(b, "hover", background))
               .arg(state(b, "down", background))
               .arg(state(b, "disable", background))
               .arg(text.name())
               .arg(state(t, "hover", text))
               .arg(state(t, "down", text))
               .arg(state(t, "disable", text))
               .arg(border.red())
               .arg(border.green())
               .arg(border.blue())
               .arg(border.alpha())
               .arg(borderWidth) +
           focusRule;
}

QString labelStyle(const QString& cls)
{
    const QColor color =
        KDrawHelper::getColorFromTheme(cls, prop(KDrawHelper::Prop_Text), QColor(Qt::black));
    return QStringLiteral("font-size:%1px;color:%2;font-family:'Microsoft YaHei';")
        .arg(textPixelSize(cls))
        .arg(color.name());
}

} // namespace opensdk
