#include "kjsscripttext.h"

#include <QByteArray>
#include <QChar>
#include <QRandomGenerator>
#include <cstring>

namespace kjs
{

// True when the prompt channel carries text as it is: no NUL (the engine reads the reply
// up to its first) and no surrogate without its other half (such text goes the JSON way,
// as it always did). Most texts have no surrogate at all: a first pass, four characters
// to a 64-bit word, says so for them at a third of the exact scan's time.
bool promptCarries(QStringView text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype n = text.size();
    // A lane of x is zero exactly when (x - 1) borrows into its top bit while x's is clear.
    constexpr quint64 ones = 0x0001000100010001ull, tops = 0x8000800080008000ull;
    constexpr quint64 surrogateMask = 0xf800f800f800f800ull, surrogates = 0xd800d800d800d800ull;
    quint64 nul = 0, surrogate = 0;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 word;
        std::memcpy(&word, units + i, sizeof word);
        nul |= (word - ones) & ~word & tops;
        const quint64 s = (word & surrogateMask) ^ surrogates;
        surrogate |= (s - ones) & ~s & tops;
    }
    bool anyNul = nul != 0, anySurrogate = surrogate != 0;
    for (; i < n; ++i) {
        anyNul = anyNul || units[i] == 0;
        anySurrogate = anySurrogate || (units[i] & 0xf800) == 0xd800;
    }
    // A surrogate without its other half is not valid UTF-16.
    return !anyNul && !(anySurrogate && !text.isValidUtf16());
}

// text as the inside of a single-quoted script string; false (code then unfinished) when
// text holds a surrogate without its other half: such text goes the JSON way, which
// replaces it as it always did. Single quotes, as an answer's JSON text has double
// quotes by the thousand and single ones seldom: the plain runs stay long, for this
// loop and for the engine's scanner alike.
bool appendScriptString(QString& code, const char16_t* text, int n)
{
    static const char hex[] = "0123456789abcdef";
    int plain = 0; // start of the run not yet copied
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c >= 0x20 && c < 0x7f && c != u'\'' && c != u'\\')
            continue;
        if ((c >= 0x7f && c < 0xd800 && c != 0x2028 && c != 0x2029) || c >= 0xe000)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1])) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c))
            return false;
        code.append(reinterpret_cast<const QChar*>(text + plain), i - plain);
        plain = i + 1;
        if (c == u'\'' || c == u'\\') {
            code += u'\\';
            code += QChar(c);
        } else {
            const char16_t escape[] = {u'\\',
                                       u'u',
                                       QChar::fromLatin1(hex[c >> 12]).unicode(),
                                       QChar::fromLatin1(hex[(c >> 8) & 15]).unicode(),
                                       QChar::fromLatin1(hex[(c >> 4) & 15]).unicode(),
                                       QChar::fromLatin1(hex[c & 15]).unicode()};
            code.append(reinterpret_cast<const QChar*>(escape), 6);
        }
    }
    code.append(reinterpret_cast<const QChar*>(text + plain), n - plain);
    return true;
}

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

} // namespace kjs
