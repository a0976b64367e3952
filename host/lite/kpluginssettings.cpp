#include "kpluginssettings.h"

#include "khostconfig.h"

namespace
{
const char kFileName[] = "plugins.ini";
}

QString KPluginsSettings::settingsFilePath()
{
    return KHostConfig::filePath(QString::fromLatin1(kFileName));
}

KPluginsSettings::KPluginsSettings(QObject* parent)
    // A plugins.ini that is a pipe or device is ignored, not waited on.
    : QSettings(KHostConfig::settingsPath(settingsFilePath()), QSettings::IniFormat, parent)
{
    // One warning per process is enough; the settings are opened often.
    static bool warned = false;
    if (!warned)
        warned = KHostConfig::warnIfReadableByOthers(fileName());
}

KPluginsSettings::~KPluginsSettings()
{
    sync();
    KHostConfig::restrictToOwner(fileName());
}
