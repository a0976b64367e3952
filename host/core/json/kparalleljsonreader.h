#pragma once
// Reads JSON text with jsoncpp's Json::Reader into the tree it gives, the elements of a
// large array in pieces on several threads. A data-store reply of megabytes is mostly
// one array of rows; read by a single reader it costs tens of milliseconds per megabyte.
//
// Reentrant: any thread, several at once, pool threads included (the caller reads
// pieces itself and waits only for pieces that other threads have begun).

#include <json/value.h>

#include <cstddef>

class KParallelJsonReader
{
public:
    // Arrays are cut into pieces of about this many bytes of text at least; a text
    // without an array of two pieces is read whole.
    static constexpr size_t kDefaultPieceBytes = 32 * 1024;

    // The same as Json::Reader().parse(begin, end, root, true): the same return value,
    // the same tree (values, order and each value's source offsets), the same exception
    // when the text nests too deep, and a comment the caller had put on root kept. Text
    // of any other shape than plain JSON followed by white space (comments, trailing
    // text, broken pieces) is read whole, by one reader.
    static bool parse(const char* begin, const char* end, Json::Value& root,
                      size_t pieceBytes = kDefaultPieceBytes);

    // What reads a text whole, as Json::Reader().parse(begin, end, root, true) does.
    using WholeReader = bool (*)(const char* begin, const char* end, Json::Value& root);
    // parse with another whole reader, for the pieces, the rest and every fallback alike
    // (a test gives one with another depth limit).
    static bool parseWith(WholeReader reader, const char* begin, const char* end, Json::Value& root,
                          size_t pieceBytes = kDefaultPieceBytes);

    // How deep a text may nest (arrays and objects, a value at the bottom) for pieces to
    // be used: the reader's own limit as it shows, at most 256. A piece nests less deep
    // than it does in the whole text, so deeper texts are read whole and meet the
    // reader's limit exactly as one reader does.
    static size_t scanDepthLimit(WholeReader reader);

private:
    static bool parseAt(WholeReader reader, size_t depthLimit, const char* begin, const char* end,
                        Json::Value& root, size_t pieceBytes);
};
