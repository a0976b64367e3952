#pragma once
// The host's skin: a named look. Every skin whose name ends in "_dark" is drawn dark.

#include <QObject>
#include <QPalette>
#include <QStringList>

class KAppSkin : public QObject
{
    Q_OBJECT
public:
    explicit KAppSkin(QObject* parent = nullptr);
    ~KAppSkin() override;

    static QStringList availableSkins(); // "classic" (the default) first
    static bool isDarkSkinName(const QString& name);

    QString getCurSkinName() const { return m_name; }
    // False (and nothing changes) for a name not in availableSkins().
    bool setCurSkinName(const QString& name);
    bool isDark() const { return isDarkSkinName(m_name); }

    QPalette palette() const;
    // The ribbon's colours: its background, its text, and the accent of the selected tab
    // and of the keyboard focus frame.
    struct RibbonColors {
        QColor background, text, accent;
    };
    RibbonColors ribbonColors() const;
    // Style sheet of the ribbon and the sheet grid for the current skin.
    QString styleSheet() const;

signals:
    void skinChanged();

private:
    Q_DISABLE_COPY(KAppSkin)
    QString m_name;
};
