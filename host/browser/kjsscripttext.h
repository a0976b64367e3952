#pragma once
// How callback texts cross into a page: written into the dispatching script as a script
// string, or parked and taken through the prompt channel. Both must carry every text as
// it is, or say they cannot (the caller then sends it the JSON way).

#include <QString>
#include <QStringView>

namespace kjs
{

// True when the prompt channel carries text as it is: no NUL (the engine reads the reply
// up to its first) and no surrogate without its other half.
bool promptCarries(QStringView text);

// Appends text as the inside of a single-quoted script string; false (code then
// unfinished) when text holds a surrogate without its other half.
bool appendScriptString(QString& code, const char16_t* text, int n);

// bytes random bytes as hex: the bridge's token and keys, which a page cannot guess.
QString randomHex(int bytes);

} // namespace kjs
