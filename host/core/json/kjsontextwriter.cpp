#include "kjsontextwriter.h"

#include <cmath>

namespace kjson
{

namespace
{

bool needsEscape(char16_t c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

} // namespace

// Text already in UTF-16 (keys and values that went through QString).
void writeUtf16(TextWriter& out, const QChar* s, qsizetype n)
{
    // Plain characters through the cursor; an escape makes its own room.
    out.reserve(n + 2);
    QChar* dst = out.cursor();
    *dst++ = QChar('"');
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (!needsEscape(c)) {
            *dst++ = QChar(c);
            continue;
        }
        out.setCursor(dst);
        out.reserve(n - i + 6);
        if (c == '"' || c == '\\') {
            out.put('\\');
            out.put(c);
        } else {
            out.putEscape(c);
        }
        dst = out.cursor();
    }
    *dst++ = QChar('"');
    out.setCursor(dst);
}

// A QString of the caller's: as its UTF-8 form decodes within the answer's text (a lone
// surrogate does not survive the trip).
void writeQString(TextWriter& out, const QString& text)
{
    const QChar* s = text.constData();
    const int n = text.size();
    if (QStringView(text).isValidUtf16()) {
        writeUtf16(out, s, n);
        return;
    }
    // Decoded between quotes, as in the whole text, then without them.
    const QString decoded = QString::fromUtf8('"' + text.toUtf8() + '"');
    writeUtf16(out, decoded.constData() + 1, decoded.size() - 2);
}

namespace
{

// Length of the well-formed UTF-8 sequence at p (0: not well formed), with its code point.
int utf8Sequence(const unsigned char* p, const unsigned char* end, char32_t* cp)
{
    const unsigned char b0 = p[0];
    auto cont = [&](int i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return p + i < end && p[i] >= lo && p[i] <= hi;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1))
            return 0;
        *cp = char32_t(b0 & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (!cont(1, lo, hi) || !cont(2))
            return 0;
        *cp = char32_t(b0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (!cont(1, lo, hi) || !cont(2) || !cont(3))
            return 0;
        *cp = char32_t(b0 & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
              (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

} // namespace

// A jsoncpp string: the same text as QString::fromUtf8 of its bytes gives (which drops a
// leading byte-order mark and replaces what is not UTF-8), quoted and escaped.
void writeUtf8(TextWriter& out, const char* begin, const char* end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    const qsizetype start = out.position();
    // A UTF-8 sequence of n bytes never needs more than n UTF-16 units.
    out.reserve(qsizetype(e - p) + 2);
    QChar* dst = out.cursor();
    *dst++ = QChar('"');
    while (p < e) {
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            *dst++ = QChar(char16_t(c));
            ++p;
            continue;
        }
        if (c < 0x80) {
            out.setCursor(dst);
            out.reserve(qsizetype(e - p) + 6);
            if (c == '"' || c == '\\') {
                out.put('\\');
                out.put(c);
            } else {
                out.putEscape(c);
            }
            dst = out.cursor();
            ++p;
            continue;
        }
        char32_t cp = 0;
        const int n = utf8Sequence(p, e, &cp);
        if (n == 0 || (cp == 0xFEFF && p == reinterpret_cast<const unsigned char*>(begin))) {
            // Not plain UTF-8: Qt's own decoder says what it becomes.
            out.rewind(start);
            const QString text = QString::fromUtf8(begin, int(end - begin));
            writeUtf16(out, text.constData(), text.size());
            return;
        }
        if (cp >= 0x10000) {
            *dst++ = QChar(QChar::highSurrogate(cp));
            *dst++ = QChar(QChar::lowSurrogate(cp));
        } else {
            *dst++ = QChar(char16_t(cp));
        }
        p += n;
    }
    *dst++ = QChar('"');
    out.setCursor(dst);
}

// Keys whose UTF-8 byte order (jsoncpp's) is also their QString order and which map to
// distinct QStrings: ASCII and well-formed UTF-8 below U+E000.
bool plainKey(const char* begin, const char* end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    while (p < e) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t cp = 0;
        const int n = utf8Sequence(p, e, &cp);
        if (n == 0 || cp >= 0xE000)
            return false;
        p += n;
    }
    return true;
}

namespace
{

// The shortest digits of a positive double that has a short decimal form (prices,
// volumes, rates: a whole number m over 10^k, |m| < 2^52, k <= 17), as the shortest
// round-trip algorithms give them; false for anything else. At each k the only
// candidates are the two whole numbers around d * 10^k (that product is off by at most
// a quarter below 2^52), and a candidate counts only when m / 10^k, correctly rounded,
// is d again. The first k with exactly one such m is the shortest form; two at once is
// left to the full algorithm.
bool shortestDecimal(double d, char* digits, int* count, int* decpt)
{
    static const double powers[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                    1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
    const double limit = 4503599627370496.0; // 2^52
    for (int k = 0; k < int(sizeof powers / sizeof *powers); ++k) {
        const double scaled = d * powers[k];
        if (!(scaled < limit))
            return false;
        const double low = std::floor(scaled), high = std::ceil(scaled);
        const bool lowFits = low > 0 && low / powers[k] == d;
        const bool highFits = high != low && high / powers[k] == d;
        if (lowFits && highFits)
            return false;
        if (!lowFits && !highFits)
            continue;
        auto m = static_cast<unsigned long long>(lowFits ? low : high);
        char text[24];
        const int length = int(std::to_chars(text, text + sizeof text, m).ptr - text);
        int used = length;
        while (used > 1 && text[used - 1] == '0')
            --used;
        std::memcpy(digits, text, size_t(used));
        *count = used;
        *decpt = length - k;
        return true;
    }
    return false;
}

} // namespace

// Qt's shortest form of a finite double ('g', QLocale::FloatingPointShortest): the
// shortest digits that read back to the same value, in exponent form only where that
// is shorter, and never a sign on zero.
void writeDouble(TextWriter& out, double d)
{
    if (d == 0) {
        out.put('0');
        return;
    }
    const bool negative = d < 0;
    char digits[24];
    int count = 0;
    int decpt = 0;
    if (!shortestDecimal(negative ? -d : d, digits, &count, &decpt)) {
        char sci[40];
        const auto result = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
        const char* p = sci + negative;
        const char* const end = result.ptr;
        for (; p < end && *p != 'e'; ++p)
            if (*p != '.')
                digits[count++] = *p;
        int exponent = 0;
        std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
        decpt = exponent + 1;
    }

    int cutoff = count + 4;
    if (decpt > 0) {
        cutoff += decpt <= 10 ? 1 : decpt > 100 ? 2 : 1;
        if (count > decpt)
            ++cutoff;
    }
    char text[64];
    int n = 0;
    if (negative)
        text[n++] = '-';
    if (decpt != count && (decpt <= -4 || (decpt > 0 && decpt > cutoff))) {
        text[n++] = digits[0];
        if (count > 1) {
            text[n++] = '.';
            for (int i = 1; i < count; ++i)
                text[n++] = digits[i];
        }
        text[n++] = 'e';
        int shown = decpt - 1;
        text[n++] = shown < 0 ? '-' : '+';
        if (shown < 0)
            shown = -shown;
        if (shown < 10)
            text[n++] = '0';
        n = int(std::to_chars(text + n, text + sizeof text, shown).ptr - text);
    } else if (decpt <= 0) {
        text[n++] = '0';
        text[n++] = '.';
        for (int i = decpt; i < 0; ++i)
            text[n++] = '0';
        for (int i = 0; i < count; ++i)
            text[n++] = digits[i];
    } else {
        for (int i = 0; i < count || i < decpt; ++i) {
            if (i == decpt)
                text[n++] = '.';
            text[n++] = i < count ? digits[i] : '0';
        }
    }
    out.putAscii(text, size_t(n));
}

} // namespace kjson
