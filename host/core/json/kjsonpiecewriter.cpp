#include "kjsonpiecewriter.h"

#include "kpoolpieces.h"

#include <memory>
#include <vector>

namespace kjson
{

namespace
{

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

} // namespace

bool inPieces(const Json::Value& value)
{
    return value.isArray() && value.size() >= kPiecesFromItems &&
           sourceLength(value) >= kPiecesFrom;
}

bool writeArrayInPieces(TextWriter& out, const Json::Value& array, ElementWriter writeElement)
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
            if (k > 0 || it != bounds.front())
                text->put(',');
            writeElement(*text, *it);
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

} // namespace kjson
