#pragma once
// Theme access for widgets of the host and its plug-ins. Plug-ins hand their theme
// loaders in with addSubTheme; lookups ask the most recently added theme first, so a
// plug-in's file can refine the host's classes. The host sets the current skin.

#include "kthemeloader.h"

#include <QList>
#include <QSharedPointer>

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

private:
    KDrawHelper() = delete;
};
