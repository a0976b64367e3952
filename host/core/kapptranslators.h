#pragma once
// Translations of the host and its plug-ins, per folder. A folder's files are looked
// for in folder/<language>/file first, then folder/file.

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

class QTranslator;

namespace krt
{

class KAppTranslators : public QObject
{
    Q_OBJECT
public:
    explicit KAppTranslators(QObject* parent = nullptr);
    ~KAppTranslators() override;

    // "zh_CN", "en_US"…; defaults to the system locale's name.
    QString language() const { return m_language; }
    void setLanguage(const QString& language);

    // Loads and installs each file found; a folder installed again replaces its
    // earlier translators. Returns how many files were installed; a file found
    // nowhere gives a warning on stderr.
    int installTranslation(const QString& folder, const QStringList& files);
    // Removes the folder's translators; false when none were installed.
    bool uninstallTranslation(const QString& folder);
    // Qt's own catalogue (qtbase_<language>.qm from Qt's translations folder) for the
    // texts of standard buttons and dialogs; false when there is none for the language.
    // Installing again replaces the earlier one.
    bool installQtTranslation();
    QStringList installedFiles(const QString& folder) const;

private:
    static QString folderKey(const QString& folder);
    Q_DISABLE_COPY(KAppTranslators)
    QString m_language;
    QHash<QString, QList<QTranslator*>> m_installed;
    QHash<QString, QStringList> m_files;
    QTranslator* m_qt = nullptr;
};

} // namespace krt
