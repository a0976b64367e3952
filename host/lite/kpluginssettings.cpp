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
    : QSettings(settingsFilePath(), QSettings::IniFormat, parent)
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
