/*
 * Reads the credentials the simulator checks signatures with, from text in either of two forms.
 * Control runs from load, which takes in the whole file and looks at its permission bits, to
 * parse, which picks JSON or INI by the first non-blank character. Both forms store through
 * assign, the one list of accepted names. Values gather in a local that is copied out only at the
 * end, so a failed parse leaves the caller's credentials as they were.
 */
#include "simcredentials.h"

#include "servicesim_p.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace simcredentials
{

namespace
{

// A slot still null means the pair is unknown, and false makes parse refuse the file instead of
// passing over a mistyped key. A repeated INI entry overwrites the earlier one.
bool assign(ServiceSim::Credentials* out, const std::string& section, const std::string& key,
            const std::string& value)
{
    std::string* slot = nullptr;
    if (section == "cloud" && key == "access_id")
        slot = &out->cloudAccessId;
    else if (section == "cloud" && key == "secret_key")
        slot = &out->cloudSecretKey;
    else if (section == "openplat" && key == "access_id")
        slot = &out->openAccessId;
    else if (section == "openplat" && key == "secret_key")
        slot = &out->openSecretKey;
    if (!slot)
        return false;
    *slot = value;
    return true;
}

} // namespace

bool parse(const std::string& text, ServiceSim::Credentials* out, std::string* error)
{
    ServiceSim::Credentials c;
    const std::string trimmed = simutil::trim(text);
    if (!trimmed.empty() && trimmed[0] == '{') {
        Json::Value v;
        if (!simutil::parseJson(trimmed, &v) || !v.isObject()) {
            *error = "the credentials file is not valid JSON";
            return false;
        }
        // Either section may be absent, and other top-level members are ignored, unlike unknown
        // keys inside a section.
        for (const char* section : {"cloud", "openplat"}) {
            if (!v.isMember(section))
                continue;
            if (!v[section].isObject()) {
                *error = std::string("\"") + section + "\" must be an object";
                return false;
            }
            for (const std::string& key : v[section].getMemberNames()) {
                if (!v[section][key].isString() ||
                    !assign(&c, section, key, v[section][key].asString())) {
                    *error = std::string("unknown or non-text entry ") + section + "." + key;
                    return false;
                }
            }
        }
    } else {
        std::istringstream in(text);
        std::string line, section;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            line = simutil::trim(line);
            if (line.empty() || line[0] == '#' || line[0] == ';')
                continue;
            // "[ cloud ]" loses its brackets and is then trimmed to "cloud". Entries before the
            // first header have an empty section, which assign refuses.
            if (line.front() == '[' && line.back() == ']') {
                section = simutil::trim(line.substr(1, line.size() - 2));
                continue;
            }
            // The first '=' splits the line, so "secret_key = ab==" keeps "ab==" as its value.
            const size_t eq = line.find('=');
            if (eq == std::string::npos || !assign(&c, section, simutil::trim(line.substr(0, eq)),
                                                   simutil::trim(line.substr(eq + 1)))) {
                // The line itself may hold a secret: name only its number.
                *error = "unknown entry on line " + std::to_string(number);
                return false;
            }
        }
    }
    *out = c;
    return true;
}

bool load(const std::string& path, ServiceSim::Credentials* out, std::string* error,
          std::string* warning)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    struct stat st;
    // Mode 0640 or 0604 sets the warning, 0600 does not; loading goes on either way.
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)))
        *warning = path + " holds secrets but others can read it (chmod 600)";
    if (!parse(text.str(), out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

} // namespace simcredentials
