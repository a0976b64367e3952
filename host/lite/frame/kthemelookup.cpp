// The widget-facing theme lookups of KDrawHelper, and the host's own theme behind them.

#include "kdrawhelper.h"
#include "klitestyle.h"
#include "kterminaltext.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QVariant>

// Name of the dynamic property that gives an object its theme class; getObjectThemeClassName reads
// it.
const char* const KDrawHelper::ObjectThemeClassName = "ObjectThemeClassName";
const char* const KDrawHelper::Prop_Text = "text";
const char* const KDrawHelper::Prop_Background = "background";
const char* const KDrawHelper::Prop_Border = "border";
const char* const KDrawHelper::Prop_BorderWidth = "borderWidth";
const char* const KDrawHelper::Prop_BorderRadius = "borderRadius";

namespace
{

// The lite UI's light and dark theme, asked after every registered theme.
const KThemeLoader& hostTheme()
{
    static KThemeLoader loader;
    static const bool loaded = [] {
        const QString path = QStringLiteral(":/lite/theme/zeolite.kuip");
        const bool ok = loader.setupXml(path, QStringList(), true);
        if (!ok)
            qWarning("zeolite: cannot read %s: %s", kterminal::printable(path).constData(),
                     kterminal::printable(loader.errorString()).constData());
        return ok;
    }();
    Q_UNUSED(loaded);
    return loader;
}

// Registered themes come first, so they can override single values of the host's theme. An empty
// class or property counts as not found without asking either.
bool lookup(const QString& cls, const QString& prop, KThemeValueKind kind, QVariant* out)
{
    if (cls.isEmpty() || prop.isEmpty())
        return false;
    if (KDrawHelper::themeValue(cls, prop, kind, out))
        return true;
    return hostTheme().lookup(KDrawHelper::currentSkinName(), cls, prop, kind, out);
}

} // namespace

QString KDrawHelper::getObjectThemeClassName(const QObject* object, const QString& defaultClass)
{
    if (!object)
        return defaultClass;
    // An unset property converts to an empty string, which selects the default class.
    const QString cls = object->property(ObjectThemeClassName).toString();
    return cls.isEmpty() ? defaultClass : cls;
}

QColor KDrawHelper::getColorFromTheme(const QString& cls, const QString& prop,
                                      const QColor& defaultColor)
{
    QVariant v;
    if (lookup(cls, prop, KThemeValueKind::Color, &v)) {
        const QColor c = v.value<QColor>();
        // A value that was found but is not a usable colour also falls back to the default.
        if (c.isValid())
            return c;
    }
    return defaultColor;
}

// Scales the theme's pixel size but returns the default font untouched, so callers must pass a
// default already in device pixels. A theme size of 14 at 1.25 is 17.5 and becomes 18.
QFont KDrawHelper::getFontFromThemeWithDpi(const QString& cls, const QString& prop,
                                           const QFont& defaultFont)
{
    QVariant v;
    if (!lookup(cls, prop, KThemeValueKind::Font, &v))
        return defaultFont;
    QFont f = v.value<QFont>();
    // pixelSize() is -1 for a font given in points; the default's pixel size then replaces it, if
    // it has one.
    if (f.pixelSize() > 0)
        f.setPixelSize(KLiteStyle::dpiScaled(f.pixelSize()));
    else if (defaultFont.pixelSize() > 0)
        f.setPixelSize(defaultFont.pixelSize());
    return f;
}

int KDrawHelper::getHintFromTheme(const QString& cls, const QString& prop, int defaultValue)
{
    QVariant v;
    if (!lookup(cls, prop, KThemeValueKind::Hint, &v))
        return defaultValue;
    bool ok = false;
    // Hints are parsed as text: " 3.6 " gives 4, while a word gives the default.
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? qRound(d) : defaultValue;
}

QIcon KDrawHelper::loadIcon(const QString& name)
{
    static QHash<QString, QIcon> cache;
    const bool dark = KLiteStyle::isDarkSkin();
    // Dark and light icons are cached apart: "open" is stored as "dark/open" under a dark skin, so
    // switching skins needs no clearing.
    const QString key = (dark ? QStringLiteral("dark/") : QString()) + name;
    const auto hit = cache.constFind(key);
    if (hit != cache.cend())
        return *hit;
    QStringList folders;
    if (dark)
        folders << QStringLiteral(":/lite/icons/dark/");
    folders << QStringLiteral(":/lite/icons/");
    QIcon icon;
    // The folder counts before the extension: a dark .png wins over a common .svg, and the common
    // folder serves icons without a dark variant.
    for (const QString& folder : qAsConst(folders)) {
        for (const char* ext : {".svg", ".png"}) {
            const QString path = folder + name + QLatin1String(ext);
            if (QFile::exists(path)) {
                icon = QIcon(path);
                break;
            }
        }
        // The break above leaves only the extension loop; this one keeps the common folder from
        // replacing a dark icon.
        if (!icon.isNull())
            break;
    }
    // Misses are stored too, so an unknown name is searched on disk once per key and then returns
    // the null icon.
    cache.insert(key, icon);
    return icon;
}
