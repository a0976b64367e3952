#pragma once
// The credentials file of the servicesim program (INI or JSON, see the README).

#include "servicesim.h"

#include <string>

namespace simcredentials
{

// Fills `out` from `path`. `warning` is set when others can read the file.
bool load(const std::string& path, ServiceSim::Credentials* out, std::string* error,
          std::string* warning);
// Parses the text of such a file (JSON when it starts with '{', else INI).
bool parse(const std::string& text, ServiceSim::Credentials* out, std::string* error);

} // namespace simcredentials
