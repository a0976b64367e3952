/*
 * Implements the string, variant and GUID helpers on top of malloc and free. A string is one heap
 * block holding a byte count, the characters and a terminator, and callers see a pointer past the
 * count; the length and free functions step back over it. The variant functions use the type tag
 * to decide what a value owns.
 */
#include "oleauto.h"

#include <cstdio>
#include <cstdlib>

namespace {
constexpr uint32_t kMaxChars = 0x3FFFFFFFu; // keeps the byte count within 32 bits
}

BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz)
        return nullptr;
    return SysAllocStringLen(psz, oleStrLen(psz));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, uint32_t ui)
{
    // At the limit the byte count is 0x3FFFFFFF * 2 = 0x7FFFFFFE, which still fits the prefix.
    if (ui > kMaxChars)
        return nullptr;
    auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + (size_t(ui) + 1) * sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t bytes = ui * uint32_t(sizeof(OLECHAR));
    std::memcpy(block, &bytes, sizeof bytes);
    auto* str = reinterpret_cast<BSTR>(block + sizeof(uint32_t));
    // Without a source the caller gets ui zeroed characters to fill in.
    if (strIn)
        std::memcpy(str, strIn, bytes);
    else
        std::memset(str, 0, bytes);
    // The terminator is not included in the stored count.
    str[ui] = 0;
    return str;
}

void SysFreeString(BSTR bstrString)
{
    if (bstrString)
        std::free(reinterpret_cast<char*>(bstrString) - sizeof(uint32_t));
}

uint32_t SysStringByteLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<char*>(bstr) - sizeof(uint32_t), sizeof bytes);
    return bytes;
}

uint32_t SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }

void VariantInit(VARIANT* pvarg)
{
    if (!pvarg)
        return;
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pvarg)
{
    if (!pvarg)
        return E_INVALIDARG;
    switch (pvarg->vt) {
    case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
    // Both interface types are held through punkVal, so one release path serves them.
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (pvarg->punkVal)
            pvarg->punkVal->Release();
        break;
    default:
        break;
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc)
{
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    if (pvargDest == pvargSrc)
        return S_OK;
    // The new value is completed before the destination is cleared, so running out of memory
    // leaves the destination unchanged.
    VARIANT copy = *pvargSrc;
    switch (pvargSrc->vt) {
    case VT_BSTR:
        if (pvargSrc->bstrVal) {
            // Copying by stored length keeps zero characters inside the string.
            copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        }
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        // The reference is taken before the destination is cleared, which might otherwise drop the
        // last one to the same object.
        if (pvargSrc->punkVal)
            pvargSrc->punkVal->AddRef();
        break;
    default:
        break;
    }
    VariantClear(pvargDest);
    *pvargDest = copy;
    return S_OK;
}

bool guidFromString(const char* text, GUID* out)
{
    if (!text || !out)
        return false;
    char buf[40];
    size_t n = std::strlen(text);
    if (n == 38 && text[0] == '{' && text[37] == '}') {
        std::memcpy(buf, text + 1, 36);
    } else if (n == 36) {
        std::memcpy(buf, text, 36);
    } else {
        return false;
    }
    buf[36] = 0;
    // Checks every position first, because sscanf alone would accept shorter fields and leading
    // spaces.
    for (int i = 0; i < 36; ++i) {
        const bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
        const char c = buf[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return false;
    }
    unsigned d1, d2, d3, b[8];
    if (std::sscanf(buf, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &b[0], &b[1],
                    &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]) != 11)
        return false;
    // Reached only when all eleven fields were read, so a failed call leaves *out untouched.
    out->Data1 = d1;
    out->Data2 = uint16_t(d2);
    out->Data3 = uint16_t(d3);
    for (int i = 0; i < 8; ++i)
        out->Data4[i] = uint8_t(b[i]);
    return true;
}
