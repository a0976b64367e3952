#pragma once
// How values cross between a page and the host: each value travels as a small JSON
// array [tag, value] ("s" string, "i" 32-bit integer, "d" other number, "b" boolean,
// "f" page function by id, "n" null, "u" undefined) and becomes a VARIANT here.

#include "oleauto.h"

#include <QJsonArray>
#include <QJsonValue>
#include <functional>

namespace kjs
{

// Makes the callback object for the page function with this id (one reference), or null.
using CallbackMaker = std::function<IUnknown*(qint64 id)>;

// Fills *out (initialised by the caller) from one wire value; false when the value is
// malformed, leaving *out VT_EMPTY.
bool variantFromWire(const QJsonValue& wire, VARIANT* out, const CallbackMaker& makeCallback);

// The wire value of a VARIANT; types a page cannot hold (objects, errors) become undefined.
QJsonArray wireFromVariant(const VARIANT& value);

} // namespace kjs
