/*
 * Converts between jsoncpp values, Qt variants and compact JSON text. Serializing a variant map is
 * a recursive descent: writeMap and writeVariant walk the Qt side and hand over to writeJson and
 * writeObject as soon as a variant turns out to hold a jsoncpp tree, so such a tree is never
 * expanded into maps and lists just to be written. The writers append to the TextWriter they are
 * given and keep no other state, which lets large arrays be split over several writers. Text for a
 * bare Json::Value takes a separate route through jsoncpp's own writer.
 */
#include "convertjsonhelper.h"

#include "kjsonpiecewriter.h"
#include "kjsontextwriter.h"
#include "kjsontree.h"

#include <QLocale>
#include <QVariantList>

#include <json/writer.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace kjson;

namespace
{

Json::StreamWriterBuilder& compactWriter()
{
    // A function-local static is initialised once even when threads race to it. Afterwards the
    // builder is shared by concurrent calls, so its settings must not be changed outside this
    // lambda.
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

void writeJson(TextWriter& out, const Json::Value& value);

// Members in QVariantMap's order: by QString, the last of equal keys winning, as when
// the object went through a map.
void writeObjectByQStringOrder(TextWriter& out, const Json::Value& object)
{
    // The pointers refer into object, which must stay unchanged until the members are written.
    std::vector<std::pair<QString, const Json::Value*>> members;
    members.reserve(object.size());
    for (auto it = object.begin(), last = object.end(); it != last; ++it) {
        const char* end = nullptr;
        const char* begin = it.memberName(&end);
        members.emplace_back(QString::fromUtf8(begin, int(end - begin)), &*it);
    }
    // Stability matters for equal keys. Two byte keys that are not valid UTF-8 can both decode to
    // the same replacement character; they stay in jsoncpp's order, so the later one ends its run
    // and wins below.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out.put('{');
    bool first = true;
    for (size_t i = 0; i < members.size(); ++i) {
        // Skips a member while the next one has the same key, so just the last of a run is
        // written. Because of these skips the comma depends on first and not on i.
        if (i + 1 < members.size() && members[i + 1].first == members[i].first)
            continue;
        if (!first)
            out.put(',');
        first = false;
        writeUtf16(out, members[i].first.constData(), members[i].first.size());
        out.put(':');
        writeJson(out, *members[i].second);
    }
    out.put('}');
}

void writeObject(TextWriter& out, const Json::Value& object)
{
    // Written in jsoncpp's order as long as every key is plain; the first key that is not
    // sends the whole object the QString way.
    const qsizetype start = out.position();
    out.put('{');
    bool first = true;
    for (auto it = object.begin(), last = object.end(); it != last; ++it) {
        const char* end = nullptr;
        const char* begin = it.memberName(&end);
        // Byte order and QString order part ways above the surrogates: U+FF01 sorts before U+1F600
        // in UTF-8 (EF before F0) but after it in UTF-16 (FF01 against D83D).
        if (!plainKey(begin, end)) {
            // Drops the brace and the members written so far, nested ones included. start is an
            // offset and not a pointer, so it still holds if those writes made the buffer grow and
            // move.
            out.rewind(start);
            writeObjectByQStringOrder(out, object);
            return;
        }
        if (!first)
            out.put(',');
        first = false;
        writeUtf8(out, begin, end);
        out.put(':');
        writeJson(out, *it);
    }
    out.put('}');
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
        // JSON has no form for infinity or NaN, so they become null.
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
        // The begin and end pair carries the length, so a string with an embedded NUL is written
        // whole.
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
        // The tests run from cheap to costly. A writer that is itself filling a piece refuses
        // further splitting, so nested arrays stay on its thread. writeArrayInPieces writes
        // nothing when it returns false, which is why falling through to writeList cannot
        // duplicate text.
        if (out.piecesAllowed() && inPieces(value) && writeArrayInPieces(out, value, &writeJson))
            return;
        writeList(out, value, [&out](const Json::Value& item) { writeJson(out, item); });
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
    out.put('{');
    // QVariantMap iterates in ascending key order with unique keys, so no sorting is needed here.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it != map.cbegin())
            out.put(',');
        writeQString(out, it.key());
        out.put(':');
        writeVariant(out, it.value());
    }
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
            // A tree built in code and not parsed from text has no source offsets; the difference
            // is then 0 and the writer simply grows as needed.
            if (source > 0)
                out.reserve(qsizetype(source) + 16);
            const qsizetype before = out.position();
            writeJson(out, *tree->value);
            // Counts this tree's text alone, not what the writer already held: 300,000 characters
            // set the flag, exactly 262,144 do not.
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
        // Signed and unsigned types are converted separately so the full 64-bit range survives:
        // 18446744073709551615 would come out as -1 here. Character types are written as their
        // numeric code.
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
            // A float is widened first, so 0.1f is written as 0.10000000149011612, while the
            // double 0.1 gives 0.1.
            const QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
            out.putAscii(text.constData(), size_t(text.size()));
        } else {
            out.putLiteral("null");
        }
        return;
    }
    case QMetaType::QVariantMap:
        // Reads the map in place without a copy; the cast is valid only because userType() is
        // exactly QVariantMap in this case.
        writeMap(out, *static_cast<const QVariantMap*>(value.constData()));
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        writeList(out, value.toList(), [&out](const QVariant& item) { writeVariant(out, item); });
        return;
    default:
        // Types without a case of their own become JSON strings; one that has no string conversion
        // gives an empty string.
        writeQString(out, value.toString());
        return;
    }
}

} // namespace

QString ConvertJsonHelper::jsonSerialize(const Json::Value& value)
{
    // Key order and the form of doubles are jsoncpp's here, so the text can differ from what
    // variantMapSerialize gives for the same data.
    return fromStd(Json::writeString(compactWriter(), value));
}

QVariant ConvertJsonHelper::jsonToVariant(const Json::Value& value)
{
    // Only containers are worth keeping as a tree; scalars become ordinary variants. The copy
    // makes the result independent of the caller's value.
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
    // A tree is turned into plain variants and converted back, so its contents follow the same
    // rules as any other variant.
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
        // Starting from an explicit object type keeps an empty map as {} and not null; the list
        // case below does the same for [].
        Json::Value object(Json::objectValue);
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
            // Passing the key with its length keeps embedded NULs, which a plain C string would
            // cut off.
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
    // The writer is local, so concurrent calls share nothing. This constructor also leaves
    // splitting into pieces allowed, and take() empties the writer, so it must come last.
    TextWriter out;
    writeMap(out, map);
    return out.take();
}
