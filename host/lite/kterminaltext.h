#pragma once
// Text for stderr. Messages name files and echo what came from outside, and a terminal
// takes raw control bytes as commands (ESC sequences set its title or move the cursor,
// BEL rings, a line feed forges a line of its own). Each C0 control, DEL and each C1
// control (U+0080 to U+009F) is written as \xHH. A file name's bytes that are not UTF-8
// (kept by the file-name codec as U+DC80 to U+DCFF) are written as those same bytes,
// except 0x80 to 0x9F, which terminals in 8-bit mode also read as C1 controls: those
// are escaped too. Everything else goes out in the locale's encoding, as qPrintable.

#include <QByteArray>
#include <QString>

namespace kterminal
{

QByteArray printable(const QString& text);

} // namespace kterminal
