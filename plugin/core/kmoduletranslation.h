#pragma once
// The plug-in's translation: "tmplhost.qm" from the folder "mui" beside the library,
// installed through the host's translators.

#include <QString>
#include <QStringList>

namespace tmplhost
{

// modulePath() + separator + "mui" + separator.
QString moduleTranslationFolder();
QStringList moduleTranslationFiles();

void installModuleTranslation();
void uninstallModuleTranslation();

} // namespace tmplhost
