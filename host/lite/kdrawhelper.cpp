/*
 * Keeps one process-wide list of theme loaders and a current skin name, and answers typed theme
 * lookups from them. The typed lookups all go through themeValue, which asks the loaders in turn
 * until one has the value, and then convert the QVariant it filled. Nothing here takes a lock, so
 * callers on several threads must serialize their calls.
 */
#include "kdrawhelper.h"

namespace
{

struct ThemeRegistry {
    QList<QSharedPointer<IKThememLoader>> themes;
    QString skin = QStringLiteral("classic");
};

ThemeRegistry& registry()
{
    static ThemeRegistry r;
    return r;
}

} // namespace

void KDrawHelper::addSubTheme(const QSharedPointer<IKThememLoader>& theme)
{
    // Adding a loader twice keeps its first position; to give it precedence again, remove it and
    // add it anew.
    if (theme && !registry().themes.contains(theme))
        registry().themes.append(theme);
}

void KDrawHelper::removeSubTheme(const QSharedPointer<IKThememLoader>& theme)
{
    registry().themes.removeAll(theme);
}

QList<QSharedPointer<IKThememLoader>> KDrawHelper::subThemes()
{
    return registry().themes;
}

void KDrawHelper::clearSubThemes()
{
    registry().themes.clear();
}

void KDrawHelper::setCurrentSkinName(const QString& skin)
{
    registry().skin = skin;
}

QString KDrawHelper::currentSkinName()
{
    return registry().skin;
}

bool KDrawHelper::themeValue(const QString& cls, const QString& prop, KThemeValueKind kind,
                             QVariant* out, const QString& skin)
{
    const QString s = skin.isEmpty() ? registry().skin : skin;
    // This is the live list, not a copy, so a loader's lookup must not add or remove themes during
    // the walk.
    const auto& themes = registry().themes;
    for (auto it = themes.crbegin(); it != themes.crend(); ++it)
        if ((*it)->lookup(s, cls, prop, kind, out))
            return true;
    return false;
}

bool KDrawHelper::themeColor(const QString& cls, const QString& prop, QColor* out,
                             const QString& skin)
{
    // The result lands in a local first, so out may be null to ask only whether a value exists,
    // and stays untouched on failure.
    QVariant v;
    if (!themeValue(cls, prop, KThemeValueKind::Color, &v, skin))
        return false;
    if (out)
        *out = v.value<QColor>();
    return true;
}

bool KDrawHelper::themeFont(const QString& cls, const QString& prop, QFont* out,
                            const QString& skin)
{
    QVariant v;
    if (!themeValue(cls, prop, KThemeValueKind::Font, &v, skin))
        return false;
    if (out)
        *out = v.value<QFont>();
    return true;
}

bool KDrawHelper::themeHint(const QString& cls, const QString& prop, QString* out,
                            const QString& skin)
{
    QVariant v;
    if (!themeValue(cls, prop, KThemeValueKind::Hint, &v, skin))
        return false;
    if (out)
        *out = v.toString();
    return true;
}
