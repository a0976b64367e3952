#include "khostconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

namespace KHostConfig {

QString configDir()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString dir = base + QStringLiteral("/sheetapp");
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir;
}

QString filePath(const QString& fileName) { return configDir() + QLatin1Char('/') + fileName; }

std::unique_ptr<QSettings> open(const QString& fileName)
{
    return std::make_unique<QSettings>(filePath(fileName), QSettings::IniFormat);
}

void setValue(const QString& fileName, const QString& key, const QVariant& value)
{
    {
        auto settings = open(fileName);
        settings->setValue(key, value);
        settings->sync();
    }
    restrictToOwner(filePath(fileName));
}

void restrictToOwner(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

bool warnIfReadableByOthers(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const auto perms = info.permissions();
    const bool open = perms & (QFile::ReadGroup | QFile::ReadOther);
    if (open)
        qWarning("sheetapp: %s holds secrets but can be read by other users; run chmod 600 on it",
                 qPrintable(QDir::toNativeSeparators(path)));
    return open;
}

} // namespace KHostConfig
