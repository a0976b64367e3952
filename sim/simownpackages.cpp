#include "simownpackages.h"

#include "simfiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace simown
{

namespace
{

bool validName(const std::string& s, size_t max)
{
    if (s.empty() || s.size() > max || s == "." || s == "..")
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

bool readFile(const fs::path& path, std::string* data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return false;
    *data = out.str();
    return true;
}

bool zipFolder(const fs::path& folder, std::string* zip, std::string* error)
{
    std::vector<std::pair<std::string, std::string>> entries;
    uint64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().lexically_relative(folder).generic_string();
        std::string data;
        if (!readFile(it->path(), &data)) {
            *error = name + " cannot be read";
            return false;
        }
        total += data.size();
        if (total > kMaxPackageBytes || entries.size() >= 65535) {
            *error = "the folder holds more than a package may (1 GiB, 65535 files)";
            return false;
        }
        entries.emplace_back(name, std::move(data));
    }
    if (ec) {
        *error = "cannot be read: " + ec.message();
        return false;
    }
    std::sort(entries.begin(), entries.end());
    const bool hasIndex = std::any_of(entries.begin(), entries.end(),
                                      [](const auto& e) { return e.first == "index.html"; });
    if (!hasIndex) {
        *error = "has no index.html at its top";
        return false;
    }
    *zip = simfiles::makeZip(entries);
    return true;
}

} // namespace

bool validId(const std::string& id)
{
    return validName(id, 64);
}

bool validVersion(const std::string& version)
{
    return validName(version, 32);
}

bool readPackage(const std::string& path, std::string* zip, std::string* error)
{
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        *error = "no such file or folder";
        return false;
    }
    if (fs::is_directory(st))
        return zipFolder(path, zip, error);
    if (!fs::is_regular_file(st)) {
        *error = "neither a folder nor a zip file";
        return false;
    }
    if (fs::file_size(path, ec) > kMaxPackageBytes) {
        *error = "larger than a package may be (1 GiB)";
        return false;
    }
    std::string data;
    if (!readFile(path, &data)) {
        *error = "cannot be read";
        return false;
    }
    // A local file header, or the end record of an empty archive.
    if (data.compare(0, 4, "PK\x03\x04", 4) != 0 && data.compare(0, 4, "PK\x05\x06", 4) != 0) {
        *error = "not a zip archive";
        return false;
    }
    *zip = std::move(data);
    return true;
}

} // namespace simown
