#pragma once
// Where the host keeps its configuration: Qt INI files in $XDG_CONFIG_HOME/sheetapp/.
// Every part of the host opens its files through here, so paths and permissions agree.

#include <QSettings>
#include <QString>
#include <memory>

namespace KHostConfig {

// $XDG_CONFIG_HOME/sheetapp (or ~/.config/sheetapp), created owner-only when missing.
QString configDir();
// configDir() + "/" + fileName, e.g. "sheetapp.ini" or "plugins.ini".
QString filePath(const QString& fileName);
// The file as QSettings in INI format.
std::unique_ptr<QSettings> open(const QString& fileName);
// Writes a value and keeps the file readable by its owner only.
void setValue(const QString& fileName, const QString& key, const QVariant& value);
// chmod 600 on a file the host wrote.
void restrictToOwner(const QString& path);
// True (and one warning on stderr) when a file that holds a secret can be read by others.
bool warnIfReadableByOthers(const QString& path);

} // namespace KHostConfig
