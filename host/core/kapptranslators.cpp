#include "kapptranslators.h"

#include "kterminaltext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace krt
{

KAppTranslators::KAppTranslators(QObject* parent)
    : QObject(parent), m_language(QLocale::system().name())
{
}

KAppTranslators::~KAppTranslators()
{
    // After the application object has gone there is nothing to uninstall from; the
    // translators are children and go with this object.
    if (!QCoreApplication::instance())
        return;
    if (m_qt)
        QCoreApplication::removeTranslator(m_qt);
    // A copy of the keys, because uninstallTranslation() erases from the hash during the loop.
    const auto keys = m_installed.keys();
    for (const QString& k : keys)
        uninstallTranslation(k);
}

// Only stores the name: translators already loaded keep their language until their folder, or Qt's
// catalogue, is installed again.
void KAppTranslators::setLanguage(const QString& language)
{
    m_language = language;
}

QString KAppTranslators::folderKey(const QString& folder)
{
    // "a/mui/" and "a/mui" are the same folder.
    return QDir::cleanPath(QDir(folder).absolutePath());
}

int KAppTranslators::installTranslation(const QString& folder, const QStringList& files)
{
    const QString key = folderKey(folder);
    uninstallTranslation(key);
    const QDir dir(key);
    QList<QTranslator*> loaded;
    QStringList names;
    for (const QString& file : files) {
        QStringList candidates;
        if (!m_language.isEmpty()) {
            candidates << dir.filePath(m_language + QLatin1Char('/') + file);
            // "zh_CN" falls back to "zh".
            const QString shortLang = m_language.section(QLatin1Char('_'), 0, 0);
            if (shortLang != m_language)
                candidates << dir.filePath(shortLang + QLatin1Char('/') + file);
        }
        candidates << dir.filePath(file);
        bool done = false;
        for (const QString& path : candidates) {
            if (!QFileInfo(path).isFile())
                continue;
            auto* tr = new QTranslator(this);
            // A catalogue with no messages (the source language's) loads but Qt will not
            // install it; it still answers for its folder.
            if (tr->load(path) && (tr->isEmpty() || QCoreApplication::installTranslator(tr))) {
                loaded << tr;
                names << path;
                done = true;
                break;
            }
            std::fprintf(stderr, "sheetapp: cannot load translation %s\n",
                         kterminal::printable(path).constData());
            delete tr;
        }
        if (!done)
            std::fprintf(stderr, "sheetapp: no translation %s in %s\n",
                         kterminal::printable(file).constData(),
                         kterminal::printable(QDir::toNativeSeparators(key)).constData());
    }
    if (!loaded.isEmpty()) {
        m_installed.insert(key, loaded);
        m_files.insert(key, names);
    }
    return loaded.size();
}

bool KAppTranslators::uninstallTranslation(const QString& folder)
{
    const QString key = folderKey(folder);
    auto it = m_installed.find(key);
    if (it == m_installed.end())
        return false;
    for (QTranslator* tr : qAsConst(it.value())) {
        // Taken off the application before deletion, so that it keeps no pointer to a dead
        // translator.
        QCoreApplication::removeTranslator(tr);
        delete tr;
    }
    m_installed.erase(it);
    m_files.remove(key);
    return true;
}

bool KAppTranslators::installQtTranslation()
{
    // Dropped before the language is checked, so a failed call leaves no Qt catalogue installed.
    if (m_qt) {
        QCoreApplication::removeTranslator(m_qt);
        delete m_qt;
        m_qt = nullptr;
    }
    if (m_language.isEmpty())
        return false;
    auto* tr = new QTranslator(this);
    // Finds qtbase_zh_CN.qm, else qtbase_zh.qm; English needs none.
    if (!tr->load(QLocale(m_language), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::location(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(tr)) {
        delete tr;
        return false;
    }
    m_qt = tr;
    return true;
}

QStringList KAppTranslators::installedFiles(const QString& folder) const
{
    // Gives the paths actually loaded, not the names asked for; an unknown folder gives an empty
    // list.
    return m_files.value(folderKey(folder));
}

} // namespace krt
