#pragma once
// Installation details the host core hands to plug-ins: the distribution channel, the
// application version and the device key. They come from sheetapp.ini, group
// "installation" (keys "channel", "version", "device_key").

#include "oleauto.h"

// {6B3A1E52-94C7-4F0D-8A21-3C5D7E9F0B14}
inline constexpr IID IID_IKUserInformation = {
    0x6B3A1E52, 0x94C7, 0x4F0D, {0x8A, 0x21, 0x3C, 0x5D, 0x7E, 0x9F, 0x0B, 0x14}};

// What the host knows about its installation and user, COM style: the caller releases it.
struct IKUserInformation : IUnknown {
    // Fills *version with a new string (free it with SysFreeString), or null when the host
    // has no version. S_OK with a value, S_FALSE without, E_POINTER for a null argument.
    virtual HRESULT get_Version(BSTR* version) = 0;

protected:
    ~IKUserInformation() = default;
};

// Detail numbers of _zeo_GetCollectDetail.
enum KCollectDetail {
    KCollectDetailChannel = 2,
    KCollectDetailDeviceKey = 5,
};

extern "C" {
// Fills *out with a new string for the detail, or leaves it null when there is no value
// (an unknown detail, an unset channel). The device key is made once, a random UUID, and
// kept in sheetapp.ini when none is configured, so it never changes afterwards.
void _zeo_GetCollectDetail(int kind, BSTR* out);

// Hands out a new user-information object in *out; 0 on success.
int _zeo_GetUserInformation(IKUserInformation** out);
}
