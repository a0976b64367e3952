#pragma once
// The text of an answer, written in UTF-16 as it goes (no UTF-8 copy of a large answer
// is made only to be decoded again), and the writers of its strings and numbers: the
// same text as Qt's JSON of the same values would be.
//
// TextWriter grows as it is written to. Loops that write through cursor() reserve room
// first and hand the cursor back before anything else writes.

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

namespace kjson
{

class TextWriter
{
    Q_DISABLE_COPY(TextWriter)

public:
    explicit TextWriter(qsizetype capacity = 256) { grow(capacity); }
    // A piece of a large array: written into [begin, end) of the whole answer's text, and
    // into a text of its own once that is full. It is not cut in pieces again.
    TextWriter(QChar* begin, QChar* end)
        : m_begin(begin), m_p(begin), m_end(end), m_borrowed(true), m_piecesAllowed(false)
    {
    }

    bool piecesAllowed() const { return m_piecesAllowed; }
    // Still within the room it was lent, or moved to a text of its own.
    bool borrowed() const { return m_borrowed; }

    // Room for n more characters at once: what a loop that writes through cursor()
    // needs first, and a hint for anything longer than a character.
    void reserve(qsizetype n)
    {
        if (m_end - m_p < n)
            grow(n);
    }
    void put(char16_t c)
    {
        if (m_p == m_end)
            grow(1);
        *m_p++ = QChar(c);
    }
    void putAscii(const char* s, size_t n)
    {
        reserve(qsizetype(n));
        for (size_t i = 0; i < n; ++i)
            *m_p++ = QChar(char16_t(static_cast<unsigned char>(s[i])));
    }
    void putLiteral(const char* s) { putAscii(s, std::strlen(s)); }
    void putEscape(unsigned c)
    {
        static const char hex[] = "0123456789abcdef";
        reserve(6);
        *m_p++ = QChar('\\');
        *m_p++ = QChar('u');
        *m_p++ = QChar('0');
        *m_p++ = QChar('0');
        *m_p++ = QChar(hex[(c >> 4) & 15]);
        *m_p++ = QChar(hex[c & 15]);
    }
    // Where the next character goes, for loops that write many at once; they hand the
    // cursor back before anything else writes or reserves.
    QChar* cursor() const { return m_p; }
    void setCursor(QChar* p) { m_p = p; }
    qsizetype position() const { return m_p - m_begin; }
    void rewind(qsizetype position) { m_p = m_begin + position; }
    QChar* data() const { return m_begin; }

    QString take()
    {
        m_text.resize(int(position()));
        m_text.squeeze();
        m_begin = m_p = m_end = nullptr;
        return std::move(m_text);
    }

private:
    void grow(qsizetype n)
    {
        const qsizetype used = position();
        const qsizetype wanted = std::max<qsizetype>(used + n, used * 2);
        if (wanted > INT_MAX / 2)
            qBadAlloc();
        if (m_borrowed) {
            QString own;
            own.resize(int(wanted));
            std::memcpy(static_cast<void*>(own.data()), m_begin, size_t(used) * sizeof(QChar));
            m_text = std::move(own);
            m_borrowed = false;
        } else {
            m_text.resize(int(wanted));
        }
        m_begin = m_text.data();
        m_p = m_begin + used;
        m_end = m_begin + m_text.size();
    }

    QString m_text;
    QChar* m_begin = nullptr;
    QChar* m_p = nullptr;
    QChar* m_end = nullptr;
    bool m_borrowed = false;
    const bool m_piecesAllowed = true;
};

// Text already in UTF-16 (keys and values that went through QString).
void writeUtf16(TextWriter& out, const QChar* s, qsizetype n);
// A QString of the caller's: as its UTF-8 form decodes within the answer's text (a lone
// surrogate does not survive the trip).
void writeQString(TextWriter& out, const QString& text);
// A jsoncpp string: the same text as QString::fromUtf8 of its bytes gives (which drops a
// leading byte-order mark and replaces what is not UTF-8), quoted and escaped.
void writeUtf8(TextWriter& out, const char* begin, const char* end);
// Keys whose UTF-8 byte order (jsoncpp's) is also their QString order and which map to
// distinct QStrings: ASCII and well-formed UTF-8 below U+E000.
bool plainKey(const char* begin, const char* end);
// Qt's shortest form of a finite double ('g', QLocale::FloatingPointShortest).
void writeDouble(TextWriter& out, double d);

template <typename Integer> void writeInteger(TextWriter& out, Integer value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.putAscii(text, size_t(result.ptr - text));
}

// "[…]": each of items written by writeItem, separated by commas.
template <typename Items, typename WriteItem>
void writeList(TextWriter& out, const Items& items, WriteItem&& writeItem)
{
    out.put('[');
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out.put(',');
        first = false;
        writeItem(item);
    }
    out.put(']');
}

} // namespace kjson
