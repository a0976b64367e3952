#pragma once
// What may go into a request's header when the text came from outside (a server's
// session id, a configured access id): a CR or LF in a value starts a header of the
// sender's choosing, a blank line a whole second request, and a NUL cuts the line.
// Values are checked where they arrive and where they are read back, and the download
// manager refuses any header that would not stay one header.

#include <QStringView>

namespace khttp
{

// No CR, LF or NUL: a value that stays on its own line.
bool isSafeHeaderValue(QStringView value);
// A header name is a token: letters, digits and !#$%&'*+-.^_`|~, at least one.
bool isHeaderName(QStringView name);
// A cookie's value as RFC 6265 has it: US-ASCII from '!' to '~' without '"', ',', ';'
// and '\\', optionally inside one pair of double quotes; empty is allowed.
bool isCookieValue(QStringView value);

} // namespace khttp
