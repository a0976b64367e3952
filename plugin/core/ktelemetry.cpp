/*
 * Assembles usage events and hands them to the host's collector, and supplies the file version
 * they carry. The tab's events pass through postPluginEvent(), which adds the version fields; the
 * file version comes from a cache filled on first use.
 */
#include "core/ktelemetry.h"

#include "core/kmodulepath.h"

#include "kdcinfoc.h"
#include "kmodule.h"

#include <QDir>
#include <QHash>

namespace tmplhost
{

namespace
{
const char kZuzevAreduradPrefix[] = "open_tmplhost_zuzevaredurad_";
const char kPluginInterfaceVersion[] = "4";

// A function-local static is constructed at the first call, so it doesn't depend on the order of
// static initialisation.
QString& fileVersionCache()
{
    static QString cache;
    return cache;
}
} // namespace

void postPluginEvent(const QString& name, const char* key1, const QString& value1, const char* key2,
                     const QString& value2, const char* key3, const QString& value3)
{
    KDcInfoC* collector = KDcInfoC::instance();
    if (!collector)
        return;
    QHash<QString, QString> fields;
    // The version fields go in first, so a caller's key of the same name would replace them.
    fields.insert(QStringLiteral("dll_ver"), pluginFileVersion());
    fields.insert(QStringLiteral("plg_ver"), QString::fromLatin1(kPluginInterfaceVersion));
    if (key1)
        fields.insert(QString::fromUtf8(key1), value1);
    if (key2)
        fields.insert(QString::fromUtf8(key2), value2);
    if (key3)
        fields.insert(QString::fromUtf8(key3), value3);
    collector->postGeneralEvent(name, fields, 0, 0, KDcProbability(1), true);
}

void postZuzevAreduradEvent(const QString& action, const char* key, const QString& value,
                            const QString& scriptId)
{
    // Action "click" gives "open_tmplhost_zuzevaredurad_click". The script id comes second, so it
    // wins if key is also "script_id".
    postPluginEvent(QString::fromLatin1(kZuzevAreduradPrefix) + action, key, value, "script_id",
                    scriptId, nullptr, QString());
}

QString formatFileVersion(quint32 ms, quint32 ls)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(ms >> 16)
        .arg(ms & 0xFFFF)
        .arg(ls >> 16)
        .arg(ls & 0xFFFF);
}

QString fileVersionText(const QString& path)
{
    uint32_t ms = 0;
    uint32_t ls = 0;
    if (!osGetFileVersion(reinterpret_cast<const char16_t*>(path.utf16()), &ms, &ls))
        return QString();
    return formatFileVersion(ms, ls);
}

const QString& pluginFileVersion()
{
    QString& cache = fileVersionCache();
    if (!cache.isEmpty())
        return cache;
    // Tried once per process: a missing version stays "unknown".
    cache = QStringLiteral("unknown");
    const QString version =
        fileVersionText(modulePath() + QDir::separator() + QStringLiteral("tmplhost.so"));
    if (!version.isEmpty())
        cache = version;
    return cache;
}

} // namespace tmplhost
