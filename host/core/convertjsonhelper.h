#pragma once
// JSON conversion shared by the host and its plug-ins: jsoncpp values and Qt variants
// to compact UTF-8 JSON text and back. Whole numbers keep their 64 bits.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <json/value.h>

class ConvertJsonHelper
{
public:
    // Compact JSON text of value.
    static QString jsonSerialize(const Json::Value& value);
    // Objects become QVariantMap, arrays QVariantList, null an invalid QVariant.
    static QVariant jsonToVariant(const Json::Value& value);
    // The reverse of jsonToVariant; other variant types go by their text form.
    static Json::Value variantToJson(const QVariant& value);
    // Compact JSON text of map (keys in ascending order).
    static QString variantMapSerialize(const QVariantMap& map);
};
