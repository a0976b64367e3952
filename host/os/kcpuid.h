#pragma once
// Processor identification through the CPUID instruction.

#include <cstdint>

// Runs CPUID with the given leaf and stores the four registers. False (registers left
// untouched) when the processor has no CPUID instruction or the leaf is above its highest one.
bool osCpuid(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx);
