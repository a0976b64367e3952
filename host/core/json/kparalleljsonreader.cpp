// The reader of kparalleljsonreader.h. One pass finds the largest array and commas to
// cut it at; pool threads read the pieces while the caller reads the rest with a marker
// string in the array's place; the pieces join in order where the marker is. Anything
// the pieces could read otherwise than one reader (comments, trailing text, a failed
// piece, nesting beyond what the reader reads, a marker replaced by a later key) is
// read whole, so the result is always one Json::Reader's.

#include "kparalleljsonreader.h"

#include "kpoolpieces.h"

#include <QRandomGenerator>
#include <QSharedPointer>
#include <QThreadPool>

#include <json/reader.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Deeper texts are read whole (scanDepthLimit): no reply comes near.
constexpr size_t kMaxScanDepth = 256;

bool isSpace(char c)
{
    // The white space Json::Reader skips between tokens.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes the scan stops at, outside strings and inside them.
struct ByteSet {
    explicit constexpr ByteSet(const char* bytes) : bits{}
    {
        for (; *bytes; ++bytes)
            bits[static_cast<unsigned char>(*bytes)] = true;
    }
    bool test(unsigned char c) const { return bits[c]; }
    bool bits[256];
};
constexpr ByteSet kStructure("\"[]{},/");
constexpr ByteSet kInString("\"\\");

// Where the text's largest array is and where it can be cut: commas between its
// elements, at least a piece's length apart.
struct Layout {
    size_t open = 0;
    size_t close = 0;
    std::vector<size_t> cuts;
    size_t rootEnd = 0; // just past the root's closing bracket
};

// One pass over the text's structure, strings skipped as the reader skips them. False
// for anything the pieces could read otherwise than one reader: comments, brackets that
// do not match, trailing text, a root that is no object or array, deep nesting.
bool scan(const char* text, size_t size, size_t pieceBytes, size_t maxDepth, Layout& layout)
{
    struct Frame {
        size_t open;
        size_t lastCut;
        bool array;
    };
    std::vector<Frame> frames;
    std::vector<std::vector<size_t>> cuts; // per depth, reused
    size_t best = 0;
    size_t i = 0;
    while (i < size && isSpace(text[i]))
        ++i;
    if (i == size || (text[i] != '[' && text[i] != '{'))
        return false;
    for (; i < size; ++i) {
        // Numbers, literals and white space: nothing to see.
        while (i < size && !kStructure.test(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == size)
            break;
        const char c = text[i];
        switch (c) {
        case '"':
            for (++i; i < size; ++i) {
                while (i < size && !kInString.test(static_cast<unsigned char>(text[i])))
                    ++i;
                if (i >= size || text[i] == '"')
                    break;
                ++i; // a backslash: the next byte is escaped
            }
            if (i >= size)
                return false;
            break;
        case '[':
        case '{':
            if (frames.size() >= maxDepth)
                return false;
            frames.push_back({i, i, c == '['});
            if (cuts.size() < frames.size())
                cuts.emplace_back();
            cuts[frames.size() - 1].clear();
            break;
        case ']':
        case '}': {
            if (frames.empty() || frames.back().array != (c == ']'))
                return false;
            const Frame frame = frames.back();
            std::vector<size_t>& frameCuts = cuts[frames.size() - 1];
            frames.pop_back();
            if (frame.array && !frameCuts.empty() && i + 1 - frame.open > best) {
                best = i + 1 - frame.open;
                layout.open = frame.open;
                layout.close = i;
                layout.cuts.swap(frameCuts);
            }
            if (frames.empty()) {
                layout.rootEnd = i + 1;
                for (++i; i < size; ++i)
                    if (!isSpace(text[i]))
                        return false;
                return best > 0;
            }
            break;
        }
        case ',': {
            Frame& frame = frames.back(); // a root was opened: frames is not empty here
            if (frame.array && i - frame.lastCut >= pieceBytes) {
                cuts[frames.size() - 1].push_back(i);
                frame.lastCut = i;
            }
            break;
        }
        case '/':
            return false; // a comment: the reader keeps those with the values
        default:
            break;
        }
    }
    return false; // the root never closed
}

// The reader gives offsets from the start of the text it was given.
void shiftOffsets(Json::Value& value, ptrdiff_t by)
{
    value.setOffsetStart(value.getOffsetStart() + by);
    value.setOffsetLimit(value.getOffsetLimit() + by);
    if (value.isArray() || value.isObject())
        for (Json::Value& item : value)
            shiftOffsets(item, by);
}

struct Piece {
    size_t from; // the '[' or ',' before its first element
    size_t to;   // the ',' or ']' after its last
    Json::Value value;
    bool ok = false;
};

bool readWithJsonReader(const char* begin, const char* end, Json::Value& root)
{
    Json::Reader reader;
    return reader.parse(begin, end, root, true);
}

// Whether reader reads a value inside depth arrays.
bool readsAtDepth(KParallelJsonReader::WholeReader reader, size_t depth)
{
    std::string text(depth, '[');
    text += '1';
    text.append(depth, ']');
    Json::Value value;
    try {
        return reader(text.data(), text.data() + text.size(), value);
    } catch (...) {
        return false; // jsoncpp throws past its stack limit
    }
}

void readPiece(KParallelJsonReader::WholeReader readWhole, const char* text, Piece& piece)
{
    // Its elements as an array of their own, at the same offsets as in the whole text.
    std::string own(text + piece.from, piece.to + 1 - piece.from);
    own.front() = '[';
    own.back() = ']';
    // The reader stops at the end of the first value and ignores what follows: the
    // array must end where the piece does, or the scan cut it wrongly.
    try {
        piece.ok = readWhole(own.data(), own.data() + own.size(), piece.value) &&
                   piece.value.isArray() && !piece.value.empty() &&
                   piece.value.getOffsetLimit() == ptrdiff_t(own.size());
    } catch (...) {
        piece.ok = false;
    }
    if (piece.ok)
        shiftOffsets(piece.value, ptrdiff_t(piece.from));
}

// The string value equal to marker, with every offset past the marker moved by shift
// (the marker stands for a longer text); null when the marker is not in the tree.
Json::Value* placeOf(Json::Value& value, const std::string& marker, ptrdiff_t markerEnd,
                     ptrdiff_t shift)
{
    if (value.getOffsetStart() >= markerEnd)
        value.setOffsetStart(value.getOffsetStart() + shift);
    if (value.getOffsetLimit() >= markerEnd)
        value.setOffsetLimit(value.getOffsetLimit() + shift);
    Json::Value* place = nullptr;
    if (value.isString()) {
        const char* b = nullptr;
        const char* e = nullptr;
        if (value.getString(&b, &e) && size_t(e - b) == marker.size() &&
            std::equal(b, e, marker.begin()))
            place = &value;
    } else if (value.isArray() || value.isObject()) {
        for (Json::Value& item : value)
            if (Json::Value* p = placeOf(item, marker, markerEnd, shift))
                place = p;
    }
    return place;
}

// The array's elements cut at the scan's commas: a few pieces per thread evens out their
// lengths; more only cost joins.
std::vector<Piece> piecesOf(const Layout& layout)
{
    const size_t maxPieces = std::max<size_t>(2, 4 * KPoolPieces::threads());
    const size_t step = (layout.cuts.size() + maxPieces) / maxPieces;
    std::vector<Piece> pieces;
    size_t from = layout.open;
    for (size_t k = step - 1; k < layout.cuts.size(); k += step) {
        pieces.push_back({from, layout.cuts[k], Json::Value(), false});
        from = layout.cuts[k];
    }
    pieces.push_back({from, layout.close, Json::Value(), false});
    return pieces;
}

// Reads the text around the array into tree, with a random string where the array was,
// and gives the value that stands for the array; null when the pieces are not to be used.
// The reader keeps the last of equal keys, so the array belongs in the tree only if the
// marker is still found in it.
Json::Value* readRest(KParallelJsonReader::WholeReader readWhole, const char* begin,
                      const char* end, const Layout& layout, Json::Value& tree)
{
    const size_t size = size_t(end - begin);
    char key[40];
    std::snprintf(key, sizeof key, "%016llx%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::global()->generate64()),
                  static_cast<unsigned long long>(QRandomGenerator::global()->generate64()));
    const std::string marker = std::string("tmplhost-piece-") + key;
    std::string rest;
    rest.reserve(size - (layout.close + 1 - layout.open) + marker.size() + 2);
    rest.append(begin, layout.open);
    rest += '"';
    rest += marker;
    rest += '"';
    const ptrdiff_t markerEnd = ptrdiff_t(rest.size());
    const ptrdiff_t shift = ptrdiff_t(layout.close + 1) - markerEnd;
    rest.append(begin + layout.close + 1, end);
    Json::Value* place = nullptr;
    try {
        if (readWhole(rest.data(), rest.data() + rest.size(), tree))
            place = placeOf(tree, marker, markerEnd, shift);
        // The rest must end where the scan saw the root end: the reader ignores what
        // follows a value.
        if (tree.getOffsetLimit() != ptrdiff_t(layout.rootEnd))
            place = nullptr;
    } catch (...) {
        place = nullptr;
    }
    return place;
}

// Freeing the emptied pieces' nodes is left to a pool thread, off the answer's path.
void releaseLater(std::vector<Json::Value>&& values)
{
    // Qt's shared pointer, as the standard one's type information would be exported.
    auto held = QSharedPointer<std::vector<Json::Value>>::create(std::move(values));
    QThreadPool::globalInstance()->start([held]() mutable { held.reset(); });
}

} // namespace

size_t KParallelJsonReader::scanDepthLimit(WholeReader reader)
{
    if (readsAtDepth(reader, kMaxScanDepth))
        return kMaxScanDepth;
    size_t reads = 0, fails = kMaxScanDepth; // the deepest that reads lies in [reads, fails)
    while (fails - reads > 1) {
        const size_t mid = reads + (fails - reads) / 2;
        (readsAtDepth(reader, mid) ? reads : fails) = mid;
    }
    return reads;
}

bool KParallelJsonReader::parse(const char* begin, const char* end, Json::Value& root,
                                size_t pieceBytes)
{
    // The library loaded is asked once: its limit is a constant of its build.
    static const size_t depthLimit = scanDepthLimit(&readWithJsonReader);
    return parseAt(&readWithJsonReader, depthLimit, begin, end, root, pieceBytes);
}

bool KParallelJsonReader::parseWith(WholeReader reader, const char* begin, const char* end,
                                    Json::Value& root, size_t pieceBytes)
{
    return parseAt(reader, scanDepthLimit(reader), begin, end, root, pieceBytes);
}

bool KParallelJsonReader::parseAt(WholeReader readWhole, size_t depthLimit, const char* begin,
                                  const char* end, Json::Value& root, size_t pieceBytes)
{
    const size_t size = size_t(end - begin);
    pieceBytes = std::max<size_t>(pieceBytes, 1);
    Layout layout;
    if (size < 2 * pieceBytes || !scan(begin, size, pieceBytes, depthLimit, layout))
        return readWhole(begin, end, root);

    std::vector<Piece> pieces = piecesOf(layout);
    // Read by pool threads in order while the caller reads the rest, then taken in order.
    // A piece that does not read sends the text to one reader: the join stops at once
    // and the pieces not yet begun are not read (a broken reply costs one whole read more,
    // not a join of what came before the break).
    std::atomic<bool> broken{false};
    KPoolPieces reading(pieces.size(), [readWhole, begin, &pieces, &broken](size_t k) {
        if (broken.load(std::memory_order_relaxed))
            return;
        readPiece(readWhole, begin, pieces[k]);
        if (!pieces[k].ok)
            broken.store(true, std::memory_order_relaxed);
    });

    // Meanwhile the rest of the text.
    Json::Value tree;
    Json::Value* place = readRest(readWhole, begin, end, layout, tree);
    if (!place)
        return readWhole(begin, end, root);

    // The pieces join in order while later ones are still being read.
    Json::Value array;
    std::vector<Json::Value> emptied;
    emptied.reserve(pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (broken.load(std::memory_order_relaxed))
            return readWhole(begin, end, root);
        reading.waitFor(k);
        Piece& piece = pieces[k];
        if (!piece.ok)
            return readWhole(begin, end, root);
        if (k == 0) {
            array = std::move(piece.value);
            continue;
        }
        for (Json::Value& item : piece.value)
            array.append(std::move(item));
        emptied.push_back(std::move(piece.value));
    }
    releaseLater(std::move(emptied));
    array.setOffsetStart(ptrdiff_t(layout.open));
    array.setOffsetLimit(ptrdiff_t(layout.close + 1));
    *place = std::move(array);
    // As one reader does: the value goes into root, whose comments stay.
    root.swapPayload(tree);
    root.setOffsetStart(tree.getOffsetStart());
    root.setOffsetLimit(tree.getOffsetLimit());
    return true;
}
