#include "khttpheadervalue.h"

#include <cstring>

namespace khttp
{

bool isSafeHeaderValue(QStringView value)
{
    for (QChar c : value)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return false;
    return true;
}

bool isHeaderName(QStringView name)
{
    if (name.isEmpty())
        return false;
    static const char kSymbols[] = "!#$%&'*+-.^_`|~";
    for (QChar c : name) {
        const ushort u = c.unicode();
        const bool alnum =
            (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!alnum && (u > 0x7f || u == 0 || !std::strchr(kSymbols, char(u))))
            return false;
    }
    return true;
}

bool isCookieValue(QStringView value)
{
    if (value.size() >= 2 && value.front() == QLatin1Char('"') && value.back() == QLatin1Char('"'))
        value = value.mid(1, value.size() - 2);
    for (QChar c : value) {
        const ushort u = c.unicode();
        if (u < 0x21 || u > 0x7e || u == '"' || u == ',' || u == ';' || u == '\\')
            return false;
    }
    return true;
}

} // namespace khttp
