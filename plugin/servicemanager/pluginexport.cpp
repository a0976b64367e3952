// The library's entry and its one export. Compiled into tmplhost.so only, so that
// tests linking the core module never run the entry.

#include "servicemanager/kpluginentry.h"

#include "zeostartup.h"

#include <cstdint>

namespace
{

// The file version, read back from the file on disk by the host's version query.
struct KVersionSection {
    char magic[8];
    uint32_t fileVersionMS;
    uint32_t fileVersionLS;
};
static_assert(sizeof(KVersionSection) == 16, "the version section is 16 bytes");

__attribute__((section(".kversion"), used)) const KVersionSection kVersion = {
    {'K', 'V', 'E', 'R', 'S', 'I', 'O', 'N'},
    (uint32_t(TMPLHOST_VERSION_MAJOR) << 16) | uint32_t(TMPLHOST_VERSION_MINOR),
    (uint32_t(TMPLHOST_VERSION_PATCH) << 16) | uint32_t(TMPLHOST_VERSION_TWEAK),
};

__attribute__((constructor)) void tmplhostAttach()
{
    tmplhost::libraryEntry(reinterpret_cast<const void*>(&tmplhostAttach), DLL_PROCESS_ATTACH,
                           nullptr);
}

__attribute__((destructor)) void tmplhostDetach()
{
    tmplhost::libraryEntry(reinterpret_cast<const void*>(&tmplhostAttach), DLL_PROCESS_DETACH,
                           nullptr);
}

} // namespace

extern "C" __attribute__((visibility("default"))) uint32_t
AcceptHostMessage(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    return 100;
}
