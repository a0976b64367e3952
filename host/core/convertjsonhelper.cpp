#include "convertjsonhelper.h"

#include "kpoolpieces.h"

#include <QLocale>
#include <QSharedPointer>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>

#include <json/writer.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{

// An object or array of a reply, kept as jsoncpp read it: a data-store answer of
// megabytes is written from this tree without being copied into variants first.
struct TreeData;

struct KJsonTree {
    // Qt's shared pointer, not the standard one: its type information would otherwise
    // be exported from this library and end up in every plug-in's dynamic symbols.
    QSharedPointer<TreeData> owner;
    const Json::Value* value = nullptr;
    // Set once the tree has been written as a large answer: the last copy then lets the
    // tree go on a pool thread, off the path that delivers the answer.
    std::atomic<bool>* releaseElsewhere = nullptr;

    QVariantMap toMap(bool* ok) const;
    QVariantList toList(bool* ok) const;
    bool operator==(const KJsonTree& other) const;
};

} // namespace

Q_DECLARE_METATYPE(KJsonTree)

namespace
{

// Registered once, from whichever thread gets here first.
int jsonTreeType()
{
    static const int type = [] {
        const int id = qRegisterMetaType<KJsonTree>("KJsonTree");
        QMetaType::registerConverter<KJsonTree, QVariantMap>(&KJsonTree::toMap);
        QMetaType::registerConverter<KJsonTree, QVariantList>(&KJsonTree::toList);
        QMetaType::registerEqualsComparator<KJsonTree>();
        return id;
    }();
    return type;
}

// Arrays of at least this much source text and this many elements are written in pieces:
// the rows of a data-store reply of megabytes.
constexpr ptrdiff_t kPiecesFrom = 256 * 1024;
constexpr Json::ArrayIndex kPiecesFromItems = 64;
// Source text of one piece, at least; more pieces than threads even out the work.
constexpr ptrdiff_t kPieceText = 64 * 1024;

ptrdiff_t sourceLength(const Json::Value& value)
{
    return value.getOffsetLimit() - value.getOffsetStart();
}

bool inPieces(const Json::Value& value)
{
    return value.isArray() && value.size() >= kPiecesFromItems &&
           sourceLength(value) >= kPiecesFrom;
}

// Where each piece of a large array begins, cut by the elements' source offsets so the
// pieces hold about the same text; the last entry is the array's end. Fewer than three
// entries: not worth pieces.
std::vector<Json::Value::const_iterator> pieceBounds(const Json::Value& array)
{
    const ptrdiff_t start = array.getOffsetStart();
    const ptrdiff_t length = sourceLength(array);
    const ptrdiff_t wanted = std::min<ptrdiff_t>(
        std::min<ptrdiff_t>(length / kPieceText, ptrdiff_t(4 * KPoolPieces::threads())),
        ptrdiff_t(array.size()));
    using Iterator = Json::Value::const_iterator;
    std::vector<Iterator> bounds;
    if (wanted < 2)
        return bounds;
    bounds.reserve(size_t(wanted) + 1);
    bounds.push_back(array.begin());
    ptrdiff_t cut = start + length / wanted;
    Iterator it = array.begin();
    for (++it; it != array.end(); ++it) {
        if (it->getOffsetStart() < cut)
            continue;
        bounds.push_back(it);
        cut = start + length * ptrdiff_t(bounds.size()) / wanted;
        if (ptrdiff_t(bounds.size()) == wanted)
            break;
    }
    bounds.push_back(array.end());
    if (bounds.size() < 3)
        bounds.clear();
    return bounds;
}

// Freeing the tree of a reply of megabytes takes a good part of the time its parse took.
struct TreeData {
    Json::Value value;
    std::atomic<bool> releaseElsewhere{false};
};

// One thread frees it, off the path that delivers the answer: threads freeing one tree
// together wait on the allocator's locks when one thread read it.
void releaseTree(TreeData* data)
{
    QThreadPool* pool = data->releaseElsewhere.load(std::memory_order_acquire)
                            ? QThreadPool::globalInstance()
                            : nullptr;
    if (pool)
        pool->start([data] { delete data; });
    else
        delete data;
}

QVariant treeVariant(Json::Value&& value)
{
    jsonTreeType();
    auto* data = new TreeData{std::move(value)};
    const QSharedPointer<TreeData> owner(data, &releaseTree);
    return QVariant::fromValue(KJsonTree{owner, &data->value, &data->releaseElsewhere});
}

const KJsonTree* treeOf(const QVariant& value)
{
    return value.userType() == jsonTreeType() ? static_cast<const KJsonTree*>(value.constData())
                                              : nullptr;
}

// The variant form a tree stands for: plain maps and lists all the way down.
QVariant plainVariant(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return QVariant();
    case Json::intValue:
        return QVariant(qlonglong(value.asInt64()));
    case Json::uintValue:
        return QVariant(qulonglong(value.asUInt64()));
    case Json::realValue:
        return QVariant(value.asDouble());
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // Strings may hold NUL bytes: take the whole length.
        if (value.getString(&begin, &end))
            return QVariant(QString::fromUtf8(begin, int(end - begin)));
        return QVariant(QString());
    }
    case Json::booleanValue:
        return QVariant(value.asBool());
    case Json::arrayValue: {
        QVariantList list;
        list.reserve(int(value.size()));
        for (const Json::Value& item : value)
            list.append(plainVariant(item));
        return list;
    }
    case Json::objectValue: {
        QVariantMap map;
        for (auto it = value.begin(), last = value.end(); it != last; ++it) {
            const char* end = nullptr;
            const char* begin = it.memberName(&end);
            map.insert(QString::fromUtf8(begin, int(end - begin)), plainVariant(*it));
        }
        return map;
    }
    }
    return QVariant();
}

QVariantMap KJsonTree::toMap(bool* ok) const
{
    *ok = value && value->isObject();
    return *ok ? plainVariant(*value).toMap() : QVariantMap();
}

QVariantList KJsonTree::toList(bool* ok) const
{
    *ok = value && value->isArray();
    return *ok ? plainVariant(*value).toList() : QVariantList();
}

bool KJsonTree::operator==(const KJsonTree& other) const
{
    if (value == other.value)
        return true;
    if (!value || !other.value)
        return false;
    return plainVariant(*value) == plainVariant(*other.value);
}

Json::StreamWriterBuilder& compactWriter()
{
    static Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        // Pages read UTF-8; \u escapes would only make answers longer.
        b["emitUTF8"] = true;
        return b;
    }();
    return builder;
}

QString fromStd(const std::string& s)
{
    return QString::fromUtf8(s.data(), int(s.size()));
}

// The answer's text, written in UTF-16 as it goes: no UTF-8 copy of a large answer is
// made only to be decoded again.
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

    // Room for n more characters.
    void reserve(qsizetype n)
    {
        if (m_end - m_p < n)
            grow(n);
    }
    void put(char16_t c) { *m_p++ = QChar(c); }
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

bool needsEscape(char16_t c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// Text already in UTF-16 (keys and values that went through QString).
void writeUtf16(TextWriter& out, const QChar* s, qsizetype n)
{
    out.reserve(n + 2);
    out.put('"');
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (needsEscape(c)) {
            out.reserve(n - i + 6);
            if (c == '"' || c == '\\') {
                out.put('\\');
                out.put(c);
            } else {
                out.putEscape(c);
            }
        } else {
            out.put(c);
        }
    }
    out.put('"');
}

// A QString of the caller's: as its UTF-8 form decodes within the answer's text (a lone
// surrogate does not survive the trip).
void writeQString(TextWriter& out, const QString& text)
{
    bool lone = false;
    const QChar* s = text.constData();
    const int n = text.size();
    for (int i = 0; i < n && !lone; ++i) {
        const char16_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(c))
            lone = true;
    }
    if (!lone) {
        writeUtf16(out, s, n);
        return;
    }
    // Decoded between quotes, as in the whole text, then without them.
    const QString decoded = QString::fromUtf8('"' + text.toUtf8() + '"');
    writeUtf16(out, decoded.constData() + 1, decoded.size() - 2);
}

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

template <typename Integer> void writeInteger(TextWriter& out, Integer value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.putAscii(text, size_t(result.ptr - text));
}

void writeJson(TextWriter& out, const Json::Value& value);
bool writeArrayInPieces(TextWriter& out, const Json::Value& array);

// Members in QVariantMap's order: by QString, the last of equal keys winning, as when
// the object went through a map.
void writeObjectByQStringOrder(TextWriter& out, const Json::Value& object)
{
    std::vector<std::pair<QString, const Json::Value*>> members;
    members.reserve(object.size());
    for (auto it = object.begin(), last = object.end(); it != last; ++it) {
        const char* end = nullptr;
        const char* begin = it.memberName(&end);
        members.emplace_back(QString::fromUtf8(begin, int(end - begin)), &*it);
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // put() writes without growing: room first, as writeObject makes it.
    out.reserve(1);
    out.put('{');
    bool first = true;
    for (size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].first == members[i].first)
            continue;
        if (!first) {
            out.reserve(1);
            out.put(',');
        }
        first = false;
        writeUtf16(out, members[i].first.constData(), members[i].first.size());
        out.reserve(1);
        out.put(':');
        writeJson(out, *members[i].second);
    }
    out.reserve(1);
    out.put('}');
}

void writeObject(TextWriter& out, const Json::Value& object)
{
    // Written in jsoncpp's order as long as every key is plain; the first key that is not
    // sends the whole object the QString way.
    const qsizetype start = out.position();
    out.reserve(1);
    out.put('{');
    bool first = true;
    for (auto it = object.begin(), last = object.end(); it != last; ++it) {
        const char* end = nullptr;
        const char* begin = it.memberName(&end);
        if (!plainKey(begin, end)) {
            out.rewind(start);
            writeObjectByQStringOrder(out, object);
            return;
        }
        if (!first) {
            out.reserve(1);
            out.put(',');
        }
        first = false;
        writeUtf8(out, begin, end);
        out.reserve(1);
        out.put(':');
        writeJson(out, *it);
    }
    out.reserve(1);
    out.put('}');
}

// A large array's elements written in pieces on several threads, each where its source
// text lies in the answer's text (an element's text does not depend on what is around it,
// and is seldom longer than its source: white space and escapes shorten it), then closed
// up in place. A piece that outgrows its room goes on in a text of its own.
bool writeArrayInPieces(TextWriter& out, const Json::Value& array)
{
    using Iterator = Json::Value::const_iterator;
    const std::vector<Iterator> bounds = pieceBounds(array);
    if (bounds.empty())
        return false;
    const int count = int(bounds.size()) - 1;
    // Where each piece's room begins, counted from the first element's source text.
    const ptrdiff_t first = bounds.front()->getOffsetStart();
    std::vector<ptrdiff_t> room(static_cast<size_t>(count) + 1);
    for (int k = 1; k < count; ++k)
        room[size_t(k)] = bounds[size_t(k)]->getOffsetStart() - first;
    room[size_t(count)] =
        std::max<ptrdiff_t>(array.getOffsetLimit() - first, room[size_t(count) - 1]);
    for (int k = 1; k <= count; ++k)
        room[size_t(k)] = std::max(room[size_t(k)], room[size_t(k) - 1]);
    out.reserve(qsizetype(room[size_t(count)]) + 2);
    out.put('[');
    const qsizetype start = out.position();
    std::vector<std::unique_ptr<TextWriter>> pieces(static_cast<size_t>(count));
    const auto writePiece = [&](int k) {
        QChar* base = out.data() + start;
        auto text =
            std::make_unique<TextWriter>(base + room[size_t(k)], base + room[size_t(k) + 1]);
        for (Iterator it = bounds[size_t(k)]; it != bounds[size_t(k) + 1]; ++it) {
            if (k > 0 || it != bounds.front()) {
                text->reserve(1);
                text->put(',');
            }
            writeJson(*text, *it);
        }
        pieces[size_t(k)] = std::move(text);
    };
    KPoolPieces::run(size_t(count), [&](size_t k) { writePiece(int(k)); });

    // Where each piece goes once the gaps are closed.
    std::vector<qsizetype> at(static_cast<size_t>(count) + 1);
    for (int k = 0; k < count; ++k)
        at[size_t(k) + 1] = at[size_t(k)] + pieces[size_t(k)]->position();
    const qsizetype length = at[size_t(count)];
    out.reserve(length + 1);
    QChar* base = out.data() + start;
    auto move = [&](int k) {
        std::memmove(static_cast<void*>(base + at[size_t(k)]), base + room[size_t(k)],
                     size_t(pieces[size_t(k)]->position()) * sizeof(QChar));
    };
    // Pieces that move down go first, from the front; those that a longer piece before
    // them pushes up go next, from the back: none then lands on text still to be moved.
    // Pieces of their own text are copied last, between texts already in place.
    for (int k = 0; k < count; ++k)
        if (pieces[size_t(k)]->borrowed() && at[size_t(k)] <= room[size_t(k)])
            move(k);
    for (int k = count - 1; k >= 0; --k)
        if (pieces[size_t(k)]->borrowed() && at[size_t(k)] > room[size_t(k)])
            move(k);
    for (int k = 0; k < count; ++k)
        if (!pieces[size_t(k)]->borrowed())
            std::memcpy(static_cast<void*>(base + at[size_t(k)]), pieces[size_t(k)]->data(),
                        size_t(pieces[size_t(k)]->position()) * sizeof(QChar));
    out.setCursor(base + length);
    out.put(']');
    return true;
}

// The text the tree's plain variants would give, written from the tree.
void writeJson(TextWriter& out, const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        out.putLiteral("null");
        return;
    case Json::intValue:
        writeInteger(out, value.asInt64());
        return;
    case Json::uintValue:
        writeInteger(out, value.asUInt64());
        return;
    case Json::realValue: {
        const double d = value.asDouble();
        if (std::isfinite(d))
            writeDouble(out, d);
        else
            out.putLiteral("null");
        return;
    }
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (value.getString(&begin, &end))
            writeUtf8(out, begin, end);
        else
            out.putLiteral("\"\"");
        return;
    }
    case Json::booleanValue:
        out.putLiteral(value.asBool() ? "true" : "false");
        return;
    case Json::arrayValue: {
        if (out.piecesAllowed() && inPieces(value) && writeArrayInPieces(out, value))
            return;
        out.reserve(1);
        out.put('[');
        bool first = true;
        for (const Json::Value& item : value) {
            if (!first) {
                out.reserve(1);
                out.put(',');
            }
            first = false;
            writeJson(out, item);
        }
        out.reserve(1);
        out.put(']');
        return;
    }
    case Json::objectValue:
        writeObject(out, value);
        return;
    }
}

void writeVariant(TextWriter& out, const QVariant& value);

// Characters of a tree's text above which its release is left to a pool thread.
constexpr qsizetype kLargeAnswer = 256 * 1024;

void writeMap(TextWriter& out, const QVariantMap& map)
{
    out.reserve(1);
    out.put('{');
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it != map.cbegin()) {
            out.reserve(1);
            out.put(',');
        }
        writeQString(out, it.key());
        out.reserve(1);
        out.put(':');
        writeVariant(out, it.value());
    }
    out.reserve(1);
    out.put('}');
}

void writeVariant(TextWriter& out, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        out.putLiteral("null");
        return;
    }
    if (const KJsonTree* tree = treeOf(value)) {
        if (tree->value) {
            // About as long as the reply's own text: room for it at once, not by doublings
            // that copy the text and for a moment hold it twice over.
            const ptrdiff_t source = tree->value->getOffsetLimit() - tree->value->getOffsetStart();
            if (source > 0)
                out.reserve(qsizetype(source) + 16);
            const qsizetype before = out.position();
            writeJson(out, *tree->value);
            if (tree->releaseElsewhere && out.position() - before > kLargeAnswer)
                tree->releaseElsewhere->store(true, std::memory_order_release);
        } else {
            out.putLiteral("null");
        }
        return;
    }
    switch (int(value.userType())) {
    case QMetaType::Bool:
        out.putLiteral(value.toBool() ? "true" : "false");
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        writeInteger(out, qlonglong(value.toLongLong()));
        return;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        writeInteger(out, qulonglong(value.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isfinite(d)) {
            const QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
            out.putAscii(text.constData(), size_t(text.size()));
        } else {
            out.putLiteral("null");
        }
        return;
    }
    case QMetaType::QVariantMap:
        writeMap(out, *static_cast<const QVariantMap*>(value.constData()));
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        out.reserve(1);
        out.put('[');
        bool first = true;
        for (const QVariant& item : value.toList()) {
            if (!first) {
                out.reserve(1);
                out.put(',');
            }
            first = false;
            writeVariant(out, item);
        }
        out.reserve(1);
        out.put(']');
        return;
    }
    default:
        writeQString(out, value.toString());
        return;
    }
}

} // namespace

QString ConvertJsonHelper::jsonSerialize(const Json::Value& value)
{
    return fromStd(Json::writeString(compactWriter(), value));
}

QVariant ConvertJsonHelper::jsonToVariant(const Json::Value& value)
{
    if (value.isArray() || value.isObject())
        return treeVariant(Json::Value(value));
    return plainVariant(value);
}

QVariant ConvertJsonHelper::jsonToVariant(Json::Value&& value)
{
    if (value.isArray() || value.isObject())
        return treeVariant(std::move(value));
    return plainVariant(value);
}

Json::Value ConvertJsonHelper::variantToJson(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return Json::Value(Json::nullValue);
    if (const KJsonTree* tree = treeOf(value))
        return tree->value ? variantToJson(plainVariant(*tree->value))
                           : Json::Value(Json::nullValue);
    switch (int(value.userType())) {
    case QMetaType::Bool:
        return Json::Value(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        return Json::Value(Json::Int64(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return Json::Value(Json::UInt64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return std::isfinite(d) ? Json::Value(d) : Json::Value(Json::nullValue);
    }
    case QMetaType::QVariantMap: {
        Json::Value object(Json::objectValue);
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
            object[std::string(key.constData(), size_t(key.size()))] = variantToJson(it.value());
        }
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json::Value array(Json::arrayValue);
        for (const QVariant& item : value.toList())
            array.append(variantToJson(item));
        return array;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return Json::Value(text.constData(), text.constData() + text.size());
    }
    }
}

QString ConvertJsonHelper::variantMapSerialize(const QVariantMap& map)
{
    TextWriter out;
    writeMap(out, map);
    return out.take();
}
