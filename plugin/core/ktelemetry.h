#pragma once
// Usage events of the template tab and its buttons, posted to the host's collector.
// Every event carries the plug-in's file version ("dll_ver") and interface version
// ("plg_ver").

#include <QString>

namespace tmplhost
{

// Fields: "dll_ver", "plg_ver", then each key that is not null with its value
// (a repeated key keeps the later value). Nothing is built without a collector.
void postPluginEvent(const QString& name, const char* key1, const QString& value1,
                     const char* key2 = nullptr, const QString& value2 = QString(),
                     const char* key3 = nullptr, const QString& value3 = QString());

// "open_tmplhost_zuzevaredurad_" + action with key = value and "script_id".
void postZuzevAreduradEvent(const QString& action, const char* key, const QString& value,
                            const QString& scriptId);

// The file version of modulePath()/tmplhost.so as "major.minor.build.revision",
// read once per process; "unknown" when it cannot be read.
const QString& pluginFileVersion();

// The same, for any library file, without the cache.
QString fileVersionText(const QString& path);
// "%lu.%lu.%lu.%lu" of the two version words.
QString formatFileVersion(quint32 fileVersionMS, quint32 fileVersionLS);

} // namespace tmplhost
