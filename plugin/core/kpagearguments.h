#pragma once
// Reading the VARIANT arguments of a page call, and answering page callbacks.

#include "kjsstringcallback.h"

#include <QString>

namespace tmplhost
{

// A text argument: a string as it is, a number or a boolean by its text (as the page
// would print it). False for anything else (a function, null, undefined, an error):
// the call is then dropped.
bool readTextArgument(const VARIANT* value, QString* text);

// A whole-number argument: VT_I4 as it is, VT_R8 truncated (clamped to 32 bits, NaN
// is 0), a string by its decimal reading (0 when it is not one), anything else 0.
int32_t readIntegerArgument(const VARIANT* value);

// A callback argument is a VT_UNKNOWN with an object behind it.
bool isCallbackArgument(const VARIANT* value);

// Keeps a page callback: queries callback for the callback interface and puts it into
// slot, releasing what the slot held (null when the query fails).
void storeCallback(IKJsCallback*& slot, const VARIANT* callback);

// Answers the callback in slot once with json as callWithText hands it, then releases
// it and empties the slot. Nothing when the slot is empty.
void answerCallback(IKJsCallback*& slot, const QString& json);

// Calls callback with one VT_BSTR argument holding text (VT_ERROR with E_OUTOFMEMORY
// when the string cannot be made); the callback stays the caller's. A callback that
// answers IKJsStringCallback gets the string itself instead, without the BSTR's copy.
HRESULT callWithText(IKJsCallback* callback, const QString& text);

} // namespace tmplhost
