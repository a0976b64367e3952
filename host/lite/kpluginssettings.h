#pragma once
// The plug-ins' settings store: plugins.ini in the host's configuration folder, as a
// QSettings in INI format. Plug-ins keep their options in a group of their own
// ("tmplhostopts", "tmplhost"). The file may hold credential overrides, so the host
// keeps it readable by its owner only and warns when it is not.

#include <QSettings>

class KPluginsSettings : public QSettings
{
    Q_OBJECT
    Q_DISABLE_COPY(KPluginsSettings)

public:
    explicit KPluginsSettings(QObject* parent = nullptr);
    // Writes pending changes and restricts the file to its owner.
    ~KPluginsSettings() override;

    // $XDG_CONFIG_HOME/sheetapp/plugins.ini
    static QString settingsFilePath();
};
