#pragma once
// Which documents get "OpenPlatform": main-frame documents whose origin is the one of
// the address the widget was given, one of the plug-in's service origins, or one the
// user listed in plugins.ini [tmplhostopts] trusted_origins. A local file's page only in
// the folder of the local address the widget was given.

#include <QStringList>
#include <QUrl>

struct KxJsFrameInfo;

namespace tmplhost
{

// "scheme://host[:port]" in lower case (default ports left out; a package's
// "sheetapp-package://<id>"); "file://" for every local file; empty for addresses without
// an origin (data:, about:, javascript:).
QString originOf(const QUrl& url);

// Whether the local file url lies in the folder (or below) of the local file given.
bool isInFolderOf(const QUrl& given, const QUrl& url);

// The service origins and trusted_origins from the plug-in settings ("file://" is
// never one).
QStringList configuredTrustedOrigins();

// Whether the document at url in frame may have the object, for a widget given `given`.
bool isTrustedDocument(const QUrl& given, const KxJsFrameInfo& frame, const QUrl& url);

// For a main-frame document that may not have it: the console line that says so, and why
// (the page author's first question when the object is missing).
QString notOfferedLine(const QUrl& given, const KxJsFrameInfo& frame, const QUrl& url);

} // namespace tmplhost
