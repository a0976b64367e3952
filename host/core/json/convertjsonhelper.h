#pragma once
// JSON conversion shared by the host and its plug-ins: jsoncpp values and Qt variants
// to compact UTF-8 JSON text and back. Whole numbers keep their 64 bits.
//
// All functions are reentrant and may run on any thread at the same time.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <json/value.h>

class ConvertJsonHelper
{
public:
    // Compact JSON text of value.
    static QString jsonSerialize(const Json::Value& value);
    // Objects become maps, arrays lists, null an invalid QVariant. An object or array
    // comes back as a variant that holds the jsoncpp tree itself: toMap() and toList()
    // give the QVariantMap and QVariantList, and variantMapSerialize() writes it
    // straight from the tree. The rvalue form takes the tree over without copying it.
    // The tree of a large answer is let go on a pool thread once its last copy goes.
    static QVariant jsonToVariant(const Json::Value& value);
    static QVariant jsonToVariant(Json::Value&& value);
    // The reverse of jsonToVariant; other variant types go by their text form.
    static Json::Value variantToJson(const QVariant& value);
    // Compact JSON text of map (keys in ascending order). A large array of a tree is
    // written in pieces by the caller and the pool threads that are free at the time.
    static QString variantMapSerialize(const QVariantMap& map);
};
