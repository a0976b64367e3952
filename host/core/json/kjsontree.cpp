#include "kjsontree.h"

#include <QThreadPool>

namespace kjson
{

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

} // namespace

// Freeing the tree of a reply of megabytes takes a good part of the time its parse took.
struct TreeData {
    Json::Value value;
    std::atomic<bool> releaseElsewhere{false};
};

namespace
{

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

} // namespace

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

} // namespace kjson
