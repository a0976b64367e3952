#pragma once
// Where the host keeps its configuration: Qt INI files in $XDG_CONFIG_HOME/sheetapp/.
// Every part of the host opens its files through here, so paths and permissions agree.

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <memory>

class QFile;

namespace KHostConfig
{

// $XDG_CONFIG_HOME/sheetapp (or ~/.config/sheetapp), created owner-only when missing.
QString configDir();
// configDir() + "/" + fileName, e.g. "sheetapp.ini" or "plugins.ini".
QString filePath(const QString& fileName);
// The file as QSettings in INI format. A configuration file that is not a regular
// file (a pipe would hang the host, a device never ends) is ignored with one warning:
// the settings are then empty and nothing is written.
std::unique_ptr<QSettings> open(const QString& fileName);
// path when it is a regular file or nothing yet; otherwise (warned about once) an
// empty name, which makes QSettings keep its values in memory only.
QString settingsPath(const QString& path);
// True when path is a regular file or does not exist.
bool isRegularOrAbsent(const QString& path);
// Reads a file the configuration names (a CA file, …): only a regular file, opened
// without blocking, of at most maxSize bytes. False with *error set otherwise.
bool readRegularFile(const QString& path, qint64 maxSize, QByteArray* data, QString* error);
// Opens a file the configuration names for appending (created owner-only when new):
// only a regular file, never a pipe or device. False with *error set otherwise.
bool openRegularForAppend(const QString& path, QFile* file, QString* error);
// The PEM certificates of a CA file the configuration names (network/ca_file); none,
// with a warning, when it is not a regular file or cannot be read.
QList<QSslCertificate> certificatesFromFile(const QString& path);
// Sets key ("group/name") to a plain value by editing the file's text: every other
// line, comments and lines QSettings would drop included, stays byte for byte. The
// file is replaced atomically and kept owner-only. False (and nothing written) when
// the file is not a regular file or the key or value would need INI escaping.
bool setValueInPlace(const QString& fileName, const QString& key, const QString& value,
                     QString* error = nullptr);
// The key's value when it has one; otherwise make() written in place as above, under
// the lock QSettings takes, so two processes agree on one value. Empty when it could
// not be written.
QString valueOrSetInPlace(const QString& fileName, const QString& key,
                          const std::function<QString()>& make, QString* error = nullptr);
// Writes a value and keeps the file readable by its owner only.
void setValue(const QString& fileName, const QString& key, const QVariant& value);
// chmod 600 on a file the host wrote.
void restrictToOwner(const QString& path);
// True (and one warning on stderr) when a file that holds a secret can be read by others.
bool warnIfReadableByOthers(const QString& path);

} // namespace KHostConfig
