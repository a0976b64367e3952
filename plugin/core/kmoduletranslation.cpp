/*
 * Adds the plug-in's translation to the host's translators and takes it out again, doing nothing
 * without an application object or translators. Removal names only the folder, so the module path
 * must be set before installing and stay the same until then.
 */
#include "core/kmoduletranslation.h"

#include "core/kmodulepath.h"

#include "kapplication.h"
#include "kapptranslators.h"

#include <QCoreApplication>
#include <QDir>

namespace tmplhost
{

QString moduleTranslationFolder()
{
    // A module path of "/opt/app" gives "/opt/app/mui/".
    return modulePath() + QDir::separator() + QStringLiteral("mui") + QDir::separator();
}

QStringList moduleTranslationFiles()
{
    return {QStringLiteral("tmplhost.qm")};
}

void installModuleTranslation()
{
    if (!QCoreApplication::instance())
        return;
    if (krt::KAppTranslators* translators = KCoreApplication::translator())
        translators->installTranslation(moduleTranslationFolder(), moduleTranslationFiles());
}

void uninstallModuleTranslation()
{
    if (!QCoreApplication::instance())
        return;
    if (krt::KAppTranslators* translators = KCoreApplication::translator())
        translators->uninstallTranslation(moduleTranslationFolder());
}

} // namespace tmplhost
