#pragma once
// Which documents get "OpenPlatform": main-frame documents whose origin is the one of
// the address the widget was given, one of the plug-in's service origins, or one the
// user listed in plugins.ini [tmplhostopts] trusted_origins.

#include <QStringList>
#include <QUrl>

struct KxJsFrameInfo;

namespace tmplhost
{

// "scheme://host[:port]" in lower case (default ports left out); "file://" for every
// local file; empty for addresses without an origin (data:, about:, javascript:).
QString originOf(const QUrl& url);

// The service origins and trusted_origins from the plug-in settings.
QStringList configuredTrustedOrigins();

// Whether the document at url in frame may have the object, for a widget given `given`.
bool isTrustedDocument(const QUrl& given, const KxJsFrameInfo& frame, const QUrl& url);

} // namespace tmplhost
