#pragma once
// The page callback of kjsextension.h for callers built on Qt, as the host's own code and
// the plug-in are: the text goes as the caller's QString, shared, so that an answer of
// megabytes is not copied into a BSTR and again into the browser's keeping.

#include "kjsextension.h"

#include <QString>

// {8F2D6A3E-71C4-4B59-A0E7-3C95D1B84F26}
inline constexpr IID IID_IKJsStringCallback = {
    0x8F2D6A3E, 0x71C4, 0x4B59, {0xA0, 0xE7, 0x3C, 0x95, 0xD1, 0xB8, 0x4F, 0x26}};

// The same call as call() with one VT_BSTR argument holding text. The browser may keep
// a copy of text (the QString, which shares its characters) until the page has it. A
// browser that offers it answers QueryInterface for IID_IKJsStringCallback; a caller
// falls back to call() when the query fails.
struct IKJsStringCallback : IKJsCallback {
    virtual HRESULT callWithString(const QString& text) = 0;

protected:
    ~IKJsStringCallback() = default;
};
