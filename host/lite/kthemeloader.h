#pragma once
// Theme files of the host and its plug-ins (".kuip", XML). A file holds skins; a skin
// holds classes (the theme class names widgets carry); a class holds named colours,
// fonts and hints. Lookups walk from the asked skin through the skins it inherits,
// then "dark" for a skin whose name ends in "_dark", then "default":
//
//   <kuip version="1">
//     <skin name="default">
//       <class name="KShareTemplateWidget">
//         <color prop="background" value="#FFFFFF"/>
//         <font prop="title" family="Microsoft YaHei" pixelSize="18" weight="bold"/>
//         <hint prop="borderRadius" value="4"/>
//       </class>
//     </skin>
//     <skin name="midnight_dark" inherits="default"> ... </skin>
//   </kuip>
//
// Colours are "#RGB", "#RRGGBB", "#AARRGGBB", a colour name, "rgb(r, g, b)" or
// "rgba(r, g, b, a)"; hints are text (read as a number where a number is asked for).

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

enum class KThemeValueKind { Color, Font, Hint };

class IKThememLoader
{
public:
    virtual ~IKThememLoader() = default;

    // Reads a theme file. list names the skins to take from it (empty: all of them);
    // replace drops what was loaded before, otherwise the file is merged over it.
    // On any error nothing changes and false is returned.
    virtual bool setupXml(const QString& path, const QStringList& list, bool replace) = 0;
    virtual QString errorString() const = 0;

    virtual QStringList skinNames() const = 0;
    // The value of prop in class cls for the skin, following the skin fallbacks.
    // Colours come as QColor, fonts as QFont, hints as QString.
    virtual bool lookup(const QString& skin, const QString& cls, const QString& prop,
                        KThemeValueKind kind, QVariant* out) const = 0;
    virtual bool hasClass(const QString& skin, const QString& cls) const = 0;
};

class KThemeLoader : public QObject, public IKThememLoader
{
    Q_OBJECT
    Q_DISABLE_COPY(KThemeLoader)

public:
    explicit KThemeLoader(QObject* parent = nullptr);
    ~KThemeLoader() override;

    bool setupXml(const QString& path, const QStringList& list, bool replace) override;
    QString errorString() const override { return m_error; }
    QStringList skinNames() const override;
    bool lookup(const QString& skin, const QString& cls, const QString& prop, KThemeValueKind kind,
                QVariant* out) const override;
    bool hasClass(const QString& skin, const QString& cls) const override;

    // The same text a theme file gives; invalid QColor when it is not a colour.
    static QColor parseColor(const QString& text);

private:
    struct ThemeClass {
        QHash<QString, QColor> colors;
        QHash<QString, QFont> fonts;
        QHash<QString, QString> hints;
    };
    struct Skin {
        QString inherits;
        QHash<QString, ThemeClass> classes;
    };

    struct FileReader;

    // Takes the listed skins (empty: all) of a file that read cleanly over what is loaded.
    void mergeSkins(const QHash<QString, Skin>& skins, const QStringList& list);
    QStringList skinChain(const QString& skin) const;

    QHash<QString, Skin> m_skins;
    QString m_error;
};
