/*
 * Converts single values between the page's tagged JSON arrays and VARIANTs. variantFromWire
 * checks a value against its tag before it sets the variant's type, so a refused value leaves
 * VT_EMPTY, while wireFromVariant refuses nothing and falls back to undefined. Both directions
 * spell non-finite numbers as text. The mapping is not symmetric: a VT_I8 goes out as "d", and a
 * "d" comes in as VT_R8.
 */
#include "kjsvariant.h"

#include <QString>
#include <cmath>
#include <limits>

namespace kjs
{

namespace
{

bool setString(VARIANT* out, const QString& text)
{
    BSTR s =
        SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()), uint32_t(text.size()));
    // A null BSTR stands for the empty string, so only null for non-empty text means the
    // allocation failed. The value then travels on as a VT_ERROR and the conversion still counts
    // as done.
    if (!s && !text.isEmpty()) {
        out->vt = VT_ERROR;
        out->scode = E_OUTOFMEMORY;
        return true;
    }
    out->vt = VT_BSTR;
    out->bstrVal = s;
    return true;
}

double numberOf(const QJsonValue& v, bool* ok)
{
    *ok = true;
    if (v.isDouble())
        return v.toDouble();
    // JSON has no NaN or infinities; the page sends those by name.
    const QString name = v.toString();
    if (name == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (name == QLatin1String("Infinity"))
        return std::numeric_limits<double>::infinity();
    if (name == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    *ok = false;
    return 0;
}

QJsonArray number(double d)
{
    if (std::isnan(d))
        return {QStringLiteral("d"), QStringLiteral("NaN")};
    if (std::isinf(d))
        return {QStringLiteral("d"),
                d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity")};
    return {QStringLiteral("d"), d};
}

} // namespace

bool variantFromWire(const QJsonValue& wire, VARIANT* out, const CallbackMaker& makeCallback)
{
    VariantInit(out);
    if (!wire.isArray())
        return false;
    const QJsonArray a = wire.toArray();
    const QString tag = a.at(0).toString();
    if (tag.size() != 1)
        return false;
    const QJsonValue v = a.at(1);
    switch (tag.at(0).unicode()) {
    case 's':
        if (!v.isString())
            return false;
        return setString(out, v.toString());
    case 'i': {
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        // Only whole numbers in the 32-bit range pass, so the cast below is exact: 7 becomes a
        // VT_I4, while 2.5 and 2147483648 are refused.
        if (!v.isDouble() || d != std::floor(d) || d < INT32_MIN || d > INT32_MAX)
            return false;
        out->vt = VT_I4;
        out->lVal = int32_t(d);
        return true;
    }
    case 'd': {
        bool ok = false;
        const double d = numberOf(v, &ok);
        if (!ok)
            return false;
        out->vt = VT_R8;
        out->dblVal = d;
        return true;
    }
    case 'b':
        if (!v.isBool())
            return false;
        out->vt = VT_BOOL;
        out->boolVal = v.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    case 'f': {
        // The bridge numbers page functions 1, 2, 3...: any other number names none (and
        // one beyond 64 bits cannot even be converted).
        const double id = v.toDouble(-1);
        if (!v.isDouble() || !makeCallback || !(id >= 0 && id <= 9007199254740992.0) ||
            id != std::floor(id))
            return false;
        // The reference makeCallback returns moves into the variant, so clearing the variant
        // releases it.
        IUnknown* cb = makeCallback(qint64(id));
        if (!cb)
            return false;
        out->vt = VT_UNKNOWN;
        out->punkVal = cb;
        return true;
    }
    case 'n':
        out->vt = VT_NULL;
        return true;
    case 'u':
        return true;
    default:
        return false;
    }
}

QJsonArray wireFromVariant(const VARIANT& value)
{
    const QString undefinedTag = QStringLiteral("u");
    switch (value.vt) {
    case VT_BSTR:
        // The length comes from the BSTR itself, so text with embedded null characters crosses
        // whole; a null BSTR has length 0 and gives an empty string.
        return {QStringLiteral("s"), QString::fromUtf16(value.bstrVal ? value.bstrVal : u"",
                                                        int(SysStringLen(value.bstrVal)))};
    case VT_I4:
    case VT_INT:
        return {QStringLiteral("i"), value.lVal};
    case VT_I2:
        return {QStringLiteral("i"), value.iVal};
    case VT_I1:
        return {QStringLiteral("i"), value.cVal};
    case VT_UI1:
        return {QStringLiteral("i"), value.bVal};
    case VT_UI2:
        return {QStringLiteral("i"), value.uiVal};
    case VT_UI4:
    case VT_UINT:
        // Unsigned 32-bit values can exceed the range of "i", as 3000000000 does; a double holds
        // them all exactly.
        return number(double(value.ulVal));
    case VT_I8:
        // Doubles hold every integer only up to 2^53, so larger values may be rounded:
        // 9007199254740993 goes out as 9007199254740992.
        return number(double(value.llVal));
    case VT_UI8:
        return number(double(value.ullVal));
    case VT_R4:
        return number(double(value.fltVal));
    case VT_R8:
    case VT_DATE:
        return number(value.dblVal);
    case VT_BOOL:
        return {QStringLiteral("b"), value.boolVal != VARIANT_FALSE};
    case VT_NULL:
        return {QStringLiteral("n")};
    default:
        return {undefinedTag};
    }
}

} // namespace kjs
