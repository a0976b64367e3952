#include "kterminaltext.h"

namespace kterminal
{

namespace
{

constexpr ushort kKeptByteBase = 0xDC00; // how the file-name codec keeps a byte b

bool isControl(ushort u)
{
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f);
}

} // namespace

QByteArray printable(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    int run = 0; // start of the text not yet written
    const auto flush = [&](int end) {
        if (end > run)
            out.append(QStringView(text).mid(run, end - run).toString().toLocal8Bit());
    };
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i; // a pair: one ordinary character
            continue;
        }
        int escaped = -1;
        if (isControl(u))
            escaped = u;
        else if (u >= kKeptByteBase + 0x80 && u <= kKeptByteBase + 0x9f)
            escaped = u - kKeptByteBase;
        if (escaped < 0)
            continue;
        flush(i);
        out.append(QByteArrayLiteral("\\x") +
                   QByteArray::number(escaped, 16).rightJustified(2, '0'));
        run = i + 1;
    }
    flush(text.size());
    return out;
}

} // namespace kterminal
