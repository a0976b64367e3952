#pragma once
// The library entry: what the plug-in does when the host loads and unloads it.

#include <cstdint>

namespace tmplhost
{

// reason: DLL_PROCESS_ATTACH / DLL_PROCESS_DETACH (zeostartup.h). module: an address
// inside the plug-in's library, which also names the library file. Returns true.
bool libraryEntry(const void* module, uint32_t reason, void* reserved);

} // namespace tmplhost
