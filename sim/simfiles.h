#pragma once
// Small binary files the simulator serves: app packages (zip) and avatars (PNG).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace simfiles
{

// A zip archive of stored (uncompressed) entries, names taken exactly as given, so a
// test can put a climbing name such as "../evil" in it.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries);

// A square PNG of one colour.
std::string makePng(int size, uint32_t rgb);

} // namespace simfiles
