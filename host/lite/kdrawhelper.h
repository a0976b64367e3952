#pragma once
// Theme access for widgets of the host and its plug-ins. Plug-ins hand their theme
// loaders in with addSubTheme; lookups ask the most recently added theme first, so a
// plug-in's file can refine the host's classes. The host sets the current skin.

#include "kthemeloader.h"

#include <QIcon>
#include <QList>
#include <QSharedPointer>

class QObject;

class KDrawHelper
{
public:
    static void addSubTheme(const QSharedPointer<IKThememLoader>& theme);
    static void removeSubTheme(const QSharedPointer<IKThememLoader>& theme);
    static QList<QSharedPointer<IKThememLoader>> subThemes();
    static void clearSubThemes();

    // The skin lookups use when none is given ("classic" until the host says otherwise).
    static void setCurrentSkinName(const QString& skin);
    static QString currentSkinName();

    // Raw lookup over every registered theme; skin empty means the current skin.
    static bool themeValue(const QString& cls, const QString& prop, KThemeValueKind kind,
                           QVariant* out, const QString& skin = QString());
    static bool themeColor(const QString& cls, const QString& prop, QColor* out,
                           const QString& skin = QString());
    static bool themeFont(const QString& cls, const QString& prop, QFont* out,
                          const QString& skin = QString());
    static bool themeHint(const QString& cls, const QString& prop, QString* out,
                          const QString& skin = QString());

    // Lookups for widgets (defined in frame/kthemelookup.cpp). An object carries its theme
    // class in the property named ObjectThemeClassName; the Prop_* names are the common
    // properties of a class. Each lookup asks the registered themes, then the host's own
    // light and dark theme, and gives the default when neither defines the value.
    static const char* const ObjectThemeClassName;
    static const char* const Prop_Text;
    static const char* const Prop_Background;
    static const char* const Prop_Border;
    static const char* const Prop_BorderWidth;
    static const char* const Prop_BorderRadius;
    // The object's theme class, or defaultClass when it carries none.
    static QString getObjectThemeClassName(const QObject* object, const QString& defaultClass);
    static QColor getColorFromTheme(const QString& cls, const QString& prop,
                                    const QColor& defaultColor);
    // The theme's font with its pixel size scaled by the host's dpi factor.
    static QFont getFontFromThemeWithDpi(const QString& cls, const QString& prop,
                                         const QFont& defaultFont);
    static int getHintFromTheme(const QString& cls, const QString& prop, int defaultValue);
    // A host icon by name, in the current skin's variant when there is one.
    static QIcon loadIcon(const QString& name);

private:
    KDrawHelper() = delete;
};
