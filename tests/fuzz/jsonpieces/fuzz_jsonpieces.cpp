// A reply read in pieces on several threads (KParallelJsonReader) against one
// Json::Reader over the whole text: the same outcome, and when it parses, the same tree
// to the last value and source offset. The first byte picks the pieces' length, so that
// small inputs are cut into many pieces.

#include "fuzzsupport.h"
#include "jsontreedifference.h"

#include "kparalleljsonreader.h"

#include <json/reader.h>

namespace
{

struct Outcome {
    bool threw = false;
    bool ok = false;
    Json::Value tree;
};

template <typename Read> Outcome outcomeOf(Read read)
{
    Outcome o;
    try {
        o.ok = read(o.tree);
    } catch (const std::exception&) {
        o.threw = true;
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t pieceBytes = 1 + data[0] % 16;
    const char* begin = reinterpret_cast<const char*>(data) + 1;
    const char* end = reinterpret_cast<const char*>(data) + size;
    const Outcome whole =
        outcomeOf([&](Json::Value& tree) { return Json::Reader().parse(begin, end, tree, true); });
    const Outcome pieces = outcomeOf([&](Json::Value& tree) {
        return KParallelJsonReader::parse(begin, end, tree, pieceBytes);
    });
    if (whole.threw != pieces.threw || whole.ok != pieces.ok)
        fuzz::fail("the pieces and the whole text read to different outcomes",
                   QStringLiteral("threw %1/%2, parsed %3/%4")
                       .arg(whole.threw)
                       .arg(pieces.threw)
                       .arg(whole.ok)
                       .arg(pieces.ok));
    if (whole.ok) {
        const QString d = jsonTreeDifference(whole.tree, pieces.tree);
        if (!d.isEmpty())
            fuzz::fail("the pieces and the whole text read to different trees", d);
    }
    return 0;
}
