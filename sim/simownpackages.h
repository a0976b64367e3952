#pragma once
// Packages of one's own (servicesim --app-package): a folder, zipped each time it is
// asked for so that edits show at the next launch, or a zip file as it is.

#include <cstdint>
#include <string>

namespace simown
{

// App ids and versions go into addresses and file names: letters, digits, '.', '_', '-'.
bool validId(const std::string& id);
bool validVersion(const std::string& version);

// The package's bytes: the zip file, or the folder's regular files zipped (names relative
// to it, '/' between folders, in name order). False with *error when it cannot be read,
// is not a zip archive, a folder lacks index.html at its top, or it is too large.
bool readPackage(const std::string& path, std::string* zip, std::string* error);

// What a package may hold at most (the plug-in downloads up to 1 GiB).
constexpr uint64_t kMaxPackageBytes = 1024ull * 1024 * 1024;

} // namespace simown
