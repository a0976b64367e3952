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
    // when the text nests too deep. Text of any other shape than plain JSON followed by
    // white space (comments, trailing text, broken pieces) is read whole, by one reader.
    static bool parse(const char* begin, const char* end, Json::Value& root,
                      size_t pieceBytes = kDefaultPieceBytes);
};
