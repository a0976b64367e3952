#pragma once

// The plug-in's theme file from the source tree, added to the host's theme lookups as
// the plug-in adds it when it loads: for tools and benches that show its dialogs alone.

#include "kdrawhelper.h"
#include "kthemeloader.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

#ifndef TMPLHOST_SOURCE_DIR
#error "TMPLHOST_SOURCE_DIR names the source tree"
#endif

// False, with the loader's reason in error, when the theme file cannot be read.
inline bool addPluginTheme(QString* error = nullptr)
{
    auto theme = QSharedPointer<KThemeLoader>::create();
    if (!theme->setupXml(TMPLHOST_SOURCE_DIR "/plugin/resources/theme/revavava.kuip",
                         QStringList(), true)) {
        if (error)
            *error = theme->errorString();
        return false;
    }
    KDrawHelper::addSubTheme(theme);
    return true;
}
