#include "zeostartup.h"

#include <atomic>
#include <cstdlib>

namespace
{
// Constant-initialised: plug-in entries may run before this library's static
// constructors have.
std::atomic<int> g_attached{0};
std::atomic<int> g_coInit{0};
} // namespace

extern "C" int32_t _XDllMainInit(void* module, uint32_t reason, void* reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        ++g_attached;
    else if (reason == DLL_PROCESS_DETACH)
        --g_attached;
    return 1;
}

extern "C" HRESULT _XCoInitialize(void* reserved)
{
    // S_FALSE for a nested call, as the automation layer answers.
    return g_coInit.fetch_add(1) == 0 ? S_OK : S_FALSE;
}

extern "C" void _XCoUninitialize()
{
    int n = g_coInit.load();
    while (n > 0 && !g_coInit.compare_exchange_weak(n, n - 1)) {
    }
}

extern "C" void* _XFastAllocate(size_t size)
{
    return std::malloc(size ? size : 1);
}

extern "C" void _XFastDeallocate(void* block)
{
    std::free(block);
}

namespace zeo
{
int attachedModuleCount()
{
    return g_attached.load();
}
int coInitializeCount()
{
    return g_coInit.load();
}
} // namespace zeo
