#pragma once
// Request bodies and query strings of the open-platform procedures.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace opensdk
{

// Compact JSON text of object, as QJsonDocument writes it, except that whole numbers
// held as 64-bit integers are written exactly (QJsonDocument goes through double and
// changes those above 2^53, such as user ids).
QByteArray compactJson(const QJsonObject& object);

// A JSON object holding map's values, whole numbers within the qint64 range
// exact. Build request params with this (or setExactInteger) when they carry ids:
// inserting a QJsonValue into a QJsonObject rounds integers above 2^53.
QJsonObject jsonObjectFromVariantMap(const QVariantMap& map);
// object[key] = value, kept exact.
void setExactInteger(QJsonObject& object, const QString& key, qint64 value);

// "k1=v1&k2=v2" in ascending key order, keys and values percent-encoded (unreserved
// characters stay as they are); empty for an empty object.
QString queryString(const QJsonObject& params);

// A value's text in a query string: its variant's text form (whole numbers exact,
// booleans true/false; arrays, objects and null give an empty text).
QString queryValueText(const QJsonValue& value);

} // namespace opensdk
