#pragma once
// One runnable package of an add-in app, as the platform's app information lists it,
// and the checks made on it before it may run.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace opensdk
{

struct AppLaunchInfo {
    QString url;     // a page address (only when there is no full package)
    QString fullPkg; // address of the zipped package
    QString md5;     // the full package's checksum
    QString proxyUrl;
    bool supported = false; // this client can run it
    int runMode = 6;        // the package's status: 7 test, 1 audit, 0 ready for audit, 6 online
    int empower = 1;
    int scrMode = 0;
    QString jsVer;
    QString appVer;
};

// Registers the record for queued signals under its own name; safe to call often.
void registerAppLaunchInfoType();

// Whether text is one to five dot-separated groups of one to nine digits.
bool isWellFormedVersion(const QString& text);

// 1, 0 or -1 as a is above, equal to or below b, group by group ("1.2" == "1.2.0").
// Malformed texts set *ok false and give -1.
int compareVersion(const QString& a, const QString& b, bool* ok = nullptr);

// The packages of an app-information reply's "result" map, in order; status 2
// packages are left out, and elements that are not maps read as empty packages.
QList<AppLaunchInfo> parseAppLaunchInfos(const QVariantMap& result);

} // namespace opensdk

Q_DECLARE_METATYPE(opensdk::AppLaunchInfo)
