#pragma once
// Start-up calls every module of the suite makes from its library entry, and the
// host's small-block allocator.

#include <cstddef>
#include <cstdint>

#include "oleauto.h"

// Reasons a library entry is called with (same values as the Windows loader's).
constexpr uint32_t DLL_PROCESS_DETACH = 0;
constexpr uint32_t DLL_PROCESS_ATTACH = 1;
constexpr uint32_t DLL_THREAD_ATTACH = 2;
constexpr uint32_t DLL_THREAD_DETACH = 3;

extern "C" {
// Book-keeping of loaded modules; call first on every entry reason. Returns 1.
int32_t _XDllMainInit(void* module, uint32_t reason, void* reserved);
// Per-process init of the automation layer; counted, so pairs may nest.
HRESULT _XCoInitialize(void* reserved);
void _XCoUninitialize();
// Allocator shared by host and plug-ins, so memory may cross module borders.
void* _XFastAllocate(size_t size);
void _XFastDeallocate(void* block);
}

namespace zeo
{
// For tests and diagnostics: how many modules attached minus detached, and the
// current _XCoInitialize nesting.
int attachedModuleCount();
int coInitializeCount();
} // namespace zeo
