#include "kcpuid.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

bool osCpuid(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx)
{
#if defined(__i386__) || defined(__x86_64__)
    // __get_cpuid checks the highest leaf first; on 32-bit processors it also tests
    // whether the identification flag can be toggled at all.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(leaf, &a, &b, &c, &d))
        return false;
    if (eax)
        *eax = a;
    if (ebx)
        *ebx = b;
    if (ecx)
        *ecx = c;
    if (edx)
        *edx = d;
    return true;
#else
    (void)leaf;
    (void)eax;
    (void)ebx;
    (void)ecx;
    (void)edx;
    return false;
#endif
}
