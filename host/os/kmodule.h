#pragma once
// Module file name and file version of a loaded library, as the Windows loader and
// version resources give them. On Linux: dladdr, and the ".kversion" ELF section of
// the file on disk (8 bytes "KVERSION", then little-endian uint32 MS and LS).

#include <cstdint>

// Full path of the module that contains addressInModule, as UTF-16 into buffer
// (size in char16_t units, including the terminating zero). Returns the length
// without the zero, 0 on failure; a path that does not fit is cut and zero-ended,
// and size is returned, as GetModuleFileNameW does.
uint32_t osGetModuleFileName(const void* addressInModule, char16_t* buffer, uint32_t size);

// Reads the ".kversion" section of the ELF file at path (zero-terminated UTF-16).
// False when the file, the section or its content is missing or malformed.
bool osGetFileVersion(const char16_t* path, uint32_t* ms, uint32_t* ls);
