#pragma once
// The way in to an app launch: the package chooser over the current main window, with
// a network manager of its own, the session step started, and a launcher that opens
// the package the user picks.

#include <QString>

#include <functional>

class QUrl;

class KAppPkgChooseDlg;
class QWidget;

namespace opensdk
{

// The requests of the chooser: the session step (AppSessionRequest) and the app
// information (AppInfoRequest), both at the "openmob" origin.
struct RequestParam;
RequestParam appSessionRequest(const QString& host, const QString& appId);
RequestParam appInfoRequest(const QString& host, const QString& appId);

// Shows the chooser for appId on its loading page and starts the exchange; null when
// appId is empty or the platform's origin is unknown. The package the user picks opens
// through opener. The dialog deletes itself when closed.
KAppPkgChooseDlg* openAppChooser(const QString& appId, QWidget* parent,
                                 std::function<bool(const QUrl&)> opener = {});

} // namespace opensdk
