#include "kfilenamecodec.h"

namespace
{

constexpr ushort kEscapeBase = 0xDC00; // a kept byte b is the lone surrogate U+DC00 + b

bool isContinuation(uchar b)
{
    return (b & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at in[0], 0 when it is not one, -1 when it
// may still become one with more bytes.
int sequenceLength(const uchar* in, int available)
{
    const uchar b = in[0];
    int length = 0;
    uint min = 0;
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    uint cp = b & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (i >= available)
            return -1;
        if (!isContinuation(in[i]))
            return 0;
        cp = (cp << 6) | (in[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

KFileNameCodec* KFileNameCodec::instance()
{
    // QTextCodec registers itself and is owned by Qt's codec list.
    static KFileNameCodec* codec = new KFileNameCodec;
    return codec;
}

void KFileNameCodec::install()
{
    const QTextCodec* locale = QTextCodec::codecForLocale();
    const int mib = locale ? locale->mibEnum() : 106;
    if (mib == 106 || mib == 3) // UTF-8, US-ASCII
        QTextCodec::setCodecForLocale(instance());
}

QString KFileNameCodec::decode(const QByteArray& bytes)
{
    return instance()->toUnicode(bytes);
}

QByteArray KFileNameCodec::encode(const QString& text)
{
    return instance()->fromUnicode(text);
}

QString KFileNameCodec::displayText(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= kEscapeBase + 0x80 && c.unicode() <= kEscapeBase + 0xFF)
            c = QChar::ReplacementCharacter;
    return out;
}

QByteArray KFileNameCodec::name() const
{
    return QByteArrayLiteral("UTF-8 (file names)");
}

int KFileNameCodec::mibEnum() const
{
    return -106; // no registered MIB: not to be found in place of UTF-8 itself
}

QString KFileNameCodec::convertToUnicode(const char* in, int length, ConverterState* state) const
{
    // A sequence cut at the end of one call is finished at the start of the next.
    QByteArray bytes;
    if (state && state->remainingChars > 0) {
        for (int i = 0; i < state->remainingChars; ++i)
            bytes.append(char(state->state_data[i]));
        state->remainingChars = 0;
    }
    bytes.append(in, length);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const int n = bytes.size();
    QString out;
    out.reserve(n);
    int run = 0; // start of the valid UTF-8 not yet appended
    auto flush = [&](int end) {
        if (end > run)
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(p + run), end - run));
    };
    for (int i = 0; i < n;) {
        const int len = sequenceLength(p + i, n - i);
        if (len > 0) {
            i += len;
            continue;
        }
        flush(i);
        if (len < 0 && state && n - i <= 3) {
            state->remainingChars = n - i;
            for (int k = 0; i + k < n; ++k)
                state->state_data[k] = p[i + k];
            run = n;
            break;
        }
        out.append(QChar(ushort(kEscapeBase + p[i])));
        run = ++i;
    }
    flush(n);
    return out;
}

QByteArray KFileNameCodec::convertFromUnicode(const QChar* in, int length,
                                              ConverterState* state) const
{
    QString text;
    if (state && state->remainingChars > 0) {
        text.append(QChar(ushort(state->state_data[0])));
        state->remainingChars = 0;
    }
    text.append(in, length);
    QByteArray out;
    out.reserve(text.size() * 3);
    int run = 0; // start of the ordinary text not yet appended
    auto flush = [&](int end) {
        if (end > run)
            out.append(QStringView(text).mid(run, end - run).toUtf8());
    };
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (!QChar::isSurrogate(u))
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        flush(i);
        run = i + 1;
        if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF)
            out.append(char(u - kEscapeBase));
        else if (QChar::isHighSurrogate(u) && i + 1 == text.size() && state) {
            state->remainingChars = 1;
            state->state_data[0] = u;
        } else
            out.append("\xEF\xBF\xBD"); // U+FFFD: no file name holds a lone surrogate
    }
    flush(text.size());
    return out;
}
