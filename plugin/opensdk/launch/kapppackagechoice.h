#pragma once
// Choosing a package in the chooser without a mouse, for the host's script step
// "choose-package VERSION": the chooser opened last, its card of that app version,
// picked as Enter on it picks it.

#include <QString>

class KAppPkgChooseDlg;

namespace opensdk
{

enum class PackageChoice {
    Chosen,    // the card is picked; its launch runs on the next turn of the event loop
    Loading,   // the chooser is still asking the platform: ask again later
    NotChosen, // no chooser open, its message page, or no card of that version
};

// Remembers the chooser the next choosePackage looks at (the one opened last).
void rememberChooser(KAppPkgChooseDlg* dialog);

// Picks the card whose app version is version in the chooser opened last (the first
// such card in the order shown); *why says why when nothing was picked. The launch (and
// any box it shows) comes after this returns, so a script goes on meanwhile.
PackageChoice choosePackage(const QString& version, QString* why);

} // namespace opensdk
