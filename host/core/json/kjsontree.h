#pragma once
// A reply's object or array kept as jsoncpp read it, inside a QVariant: a data-store
// answer of megabytes is written from this tree without being copied into variants
// first. Converted to QVariantMap or QVariantList it gives the plain maps and lists it
// stands for, and two trees compare by those. The tree is freed with its last copy, on
// a pool thread once it was written as a large answer.

#include <QSharedPointer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <json/value.h>

#include <atomic>

namespace kjson
{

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

} // namespace kjson

Q_DECLARE_METATYPE(kjson::KJsonTree)

namespace kjson
{

// A variant holding the tree, taken over without a copy.
QVariant treeVariant(Json::Value&& value);
// The tree a variant holds; null for any other variant.
const KJsonTree* treeOf(const QVariant& value);
// The variant form a tree stands for: plain maps and lists all the way down.
QVariant plainVariant(const Json::Value& value);

} // namespace kjson
