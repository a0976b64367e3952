#pragma once
// A large array of a reply (the rows of a data-store answer of megabytes) written in
// pieces by the caller and whichever pool threads are free (KPoolPieces).
//
// Each piece is written where its elements' source text lies in the answer's text: an
// element's text does not depend on what is around it and is seldom longer than its
// source (white space and escapes shorten it). The pieces are then closed up in place,
// in an order that never writes over text still to be moved; a piece that outgrows its
// room goes on in a text of its own and is copied in last. The answer's text is never
// held twice.

#include "kjsontextwriter.h"

#include <json/value.h>

namespace kjson
{

// Whether an array is large enough for pieces: 256 KB of source text, 64 elements.
bool inPieces(const Json::Value& value);

// Writes one element; called on several threads at once, each with a writer of its own.
using ElementWriter = void (*)(TextWriter& out, const Json::Value& element);

// "[…]" of array written in pieces; false (nothing written) when its elements are too
// few or too unevenly long to cut.
bool writeArrayInPieces(TextWriter& out, const Json::Value& array, ElementWriter writeElement);

} // namespace kjson
