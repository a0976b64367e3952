#include "kappskin.h"

KAppSkin::KAppSkin(QObject* parent) : QObject(parent), m_name(QStringLiteral("classic")) {}

KAppSkin::~KAppSkin() = default;

QStringList KAppSkin::availableSkins()
{
    return {QStringLiteral("classic"), QStringLiteral("blossom"), QStringLiteral("midnight_dark"),
            QStringLiteral("graphite_dark")};
}

bool KAppSkin::isDarkSkinName(const QString& name)
{
    return name.endsWith(QLatin1String("_dark"));
}

bool KAppSkin::setCurSkinName(const QString& name)
{
    // The match is exact and case-sensitive: "Classic" is refused.
    if (!availableSkins().contains(name))
        return false;
    if (name == m_name)
        return true;
    // Stored before the signal, so a slot that calls palette() already gets the new colours.
    m_name = name;
    emit skinChanged();
    return true;
}

namespace
{
// Filled by position in colorsFor(), so reordering the fields would silently swap colours: the
// third value is alternate, the ninth accent.
struct Colors {
    QColor window, base, alternate, text, button, highlight, ribbon, ribbonText, accent;
};

Colors colorsFor(const QString& name)
{
    if (name == QLatin1String("midnight_dark"))
        return {"#1f2329", "#262b33", "#2c323b", "#e6e8eb", "#2c323b",
                "#3d7be0", "#15181d", "#e6e8eb", "#5b9bff"};
    if (name == QLatin1String("graphite_dark"))
        return {"#2b2b2b", "#333333", "#3a3a3a", "#eeeeee", "#3a3a3a",
                "#6a8fbf", "#202020", "#eeeeee", "#8fb4e6"};
    if (name == QLatin1String("blossom"))
        return {"#fbf4f6", "#ffffff", "#fdf0f3", "#2a1f22", "#f6e4ea",
                "#d0587e", "#f3d9e2", "#2a1f22", "#b2305a"};
    // Serves "classic" and is also the fallback: a skin listed without a branch above gets these
    // light colours.
    return {"#f3f3f3", "#ffffff", "#f7f9fb", "#1f1f1f", "#e9ecef",
            "#217346", "#ffffff", "#1f1f1f", "#217346"};
}
} // namespace

QPalette KAppSkin::palette() const
{
    const Colors c = colorsFor(m_name);
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternate);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::ToolTipBase, c.base);
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::Highlight, c.highlight);
    // The factors are percentages: the "classic" window #f3f3f3 has brightness 243, so darker(115)
    // gives about 211.
    p.setColor(QPalette::Dark, isDark() ? c.window.darker(130) : c.window.darker(115));
    p.setColor(QPalette::Mid, isDark() ? c.window.lighter(160) : c.window.darker(140));
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    p.setColor(QPalette::PlaceholderText, c.text.darker(isDark() ? 60 : 160));
    // setColor() without a group writes every group, so the Disabled entries must come after the
    // general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, isDark() ? QColor("#777") : QColor("#999"));
    p.setColor(QPalette::Disabled, QPalette::ButtonText,
               isDark() ? QColor("#777") : QColor("#999"));
    p.setColor(QPalette::Disabled, QPalette::WindowText,
               isDark() ? QColor("#777") : QColor("#999"));
    return p;
}

KAppSkin::RibbonColors KAppSkin::ribbonColors() const
{
    const Colors c = colorsFor(m_name);
    return {c.ribbon, c.ribbonText, c.accent};
}

QString KAppSkin::styleSheet() const
{
    const Colors c = colorsFor(m_name);
    // The keyboard focus is a frame in the accent colour around the tab or button (the
    // selected tab's underline alone does not say where the focus is); the frames of
    // the others are there but transparent, so nothing moves when the focus does.
    return QStringLiteral("#KRbTabWidget { background: %1; }"
                          "#KRbTabBar { background: %1; }"
                          "#KRbTabBar::tab { background: transparent; color: %2;"
                          " padding: 4px 12px 6px 12px; border: 2px solid transparent; }"
                          "#KRbTabBar::tab:selected { color: %3; border-bottom: 2px solid %3; }"
                          "#KRbTabBar::tab:focus { border: 2px solid %3; }"
                          "#KRbPanel { background: %1; border-bottom: 1px solid %4; }"
                          "#KRbGroup { border-right: 1px solid %4; }"
                          "#KRbGroupCaption { color: %2; font-size: 11px; }"
                          "#KRbButton { color: %2; padding: 0px 4px; border: 2px solid transparent;"
                          " border-radius: 3px; }"
                          "#KRbButton:hover { background: %5; }"
                          "#KRbButton:pressed { background: %4; }"
                          "#KRbButton:focus { border: 2px solid %3; }"
                          "QTableWidget { gridline-color: %4; }")
        .arg(c.ribbon.name(), c.ribbonText.name(), c.accent.name(),
             isDark() ? QStringLiteral("#3a4049") : QStringLiteral("#d6d6d6"), c.button.name());
}
