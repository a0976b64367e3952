#include "kpluginloader.h"

#include "kterminaltext.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

namespace KPluginLoader
{

QStringList loadAll(const QString& dir)
{
    QStringList loaded;
    const QDir root(dir);
    if (!root.exists()) {
        std::fprintf(stderr, "sheetapp: no plug-in folder %s\n",
                     kterminal::printable(QDir::toNativeSeparators(dir)).constData());
        return loaded;
    }
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = root.filePath(name + QLatin1Char('/') + name + QStringLiteral(".so"));
        if (!QFileInfo(path).isFile()) {
            std::fprintf(
                stderr, "sheetapp: plug-in folder %s has no %s.so; skipped\n",
                kterminal::printable(QDir::toNativeSeparators(root.filePath(name))).constData(),
                kterminal::printable(name).constData());
            continue;
        }
        // Deliberately never deleted: the library stays loaded for the process.
        auto* lib = new QLibrary(path);
        lib->setLoadHints(QLibrary::PreventUnloadHint);
        if (!lib->load()) {
            std::fprintf(stderr, "sheetapp: cannot load plug-in %s: %s\n",
                         kterminal::printable(name).constData(),
                         kterminal::printable(lib->errorString()).constData());
            delete lib;
            continue;
        }
        loaded << name;
    }
    return loaded;
}

} // namespace KPluginLoader
