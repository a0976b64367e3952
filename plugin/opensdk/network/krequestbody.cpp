/*
 * Writes JSON and query text itself so that whole numbers beyond the exact range of a double
 * survive. writeObject and writeValue turn Qt JSON values into compact text, and writeVariant does
 * the same for variants. To get an exact integer into a QJsonObject, jsonObjectFromVariantMap and
 * setExactInteger write text and let Qt's parser read it back. The signing code hashes the output
 * of compactJson, so a change to it changes signatures as well as bodies.
 */
#include "opensdk/network/krequestbody.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <cmath>

namespace opensdk
{

namespace
{

void writeString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // Unsigned, because plain char may be signed: the bytes of non-ASCII text would then be
        // negative, pass the test for control characters below and be escaped instead of copied.
        const unsigned char u = static_cast<unsigned char>(c);
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Declared early because writeObject and writeValue call each other for nested data.
void writeValue(QByteArray& out, const QJsonValue& value);

void writeObject(QByteArray& out, const QJsonObject& object)
{
    out += '{';
    bool first = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        writeString(out, it.key());
        out += ':';
        writeValue(out, it.value());
    }
    out += '}';
}

void writeValue(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::String:
        writeString(out, value.toString());
        break;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue& item : value.toArray()) {
            if (!first)
                out += ',';
            first = false;
            writeValue(out, item);
        }
        out += ']';
        break;
    }
    case QJsonValue::Object:
        writeObject(out, value.toObject());
        break;
    case QJsonValue::Double: {
        // Qt keeps integers exactly inside the value; only its writer rounds them.
        const QVariant v = value.toVariant();
        // A whole number such as 9007199254740993 (2^53 + 1) is printed from its 64-bit form; as a
        // double it would become 9007199254740992.
        if (v.userType() == QMetaType::LongLong) {
            out += QByteArray::number(v.toLongLong());
        } else {
            const double d = value.toDouble();
            // Infinity and NaN have no JSON form and become null; other values get the fewest
            // digits that read back the same, so 0.1 stays "0.1".
            if (!std::isfinite(d))
                out += "null";
            else
                out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        }
        break;
    }
    }
}

void writeVariant(QByteArray& out, const QVariant& value)
{
    // Integers are written here digit by digit, and so are maps and lists, since they may hold
    // integers further down; text, booleans, doubles and null go through writeValue.
    switch (value.userType()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
        out += QByteArray::number(value.toULongLong());
        return;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out += '{';
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it != map.begin())
                out += ',';
            writeString(out, it.key());
            out += ':';
            writeVariant(out, it.value());
        }
        out += '}';
        return;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        out += '[';
        for (int i = 0; i < list.size(); ++i) {
            if (i)
                out += ',';
            writeVariant(out, list.at(i));
        }
        out += ']';
        return;
    }
    default:
        writeValue(out, QJsonValue::fromVariant(value));
    }
}

} // namespace

QJsonObject jsonObjectFromVariantMap(const QVariantMap& map)
{
    QByteArray text;
    writeVariant(text, map);
    // The parser keeps whole numbers exact, unlike QJsonObject::insert.
    return QJsonDocument::fromJson(text).object();
}

void setExactInteger(QJsonObject& object, const QString& key, qint64 value)
{
    QJsonObject rest = object;
    // The old entry is taken out so that the text does not hold the key twice.
    rest.remove(key);
    QByteArray text = compactJson(rest);
    // Drops the closing brace to append one more entry: {"a":1} with b = 5 becomes {"a":1,"b":5}.
    // An empty object leaves just "{", so no comma is written.
    text.chop(1);
    if (text.size() > 1)
        text += ',';
    writeString(text, key);
    text += ':';
    text += QByteArray::number(value);
    text += '}';
    object = QJsonDocument::fromJson(text).object();
}

QByteArray compactJson(const QJsonObject& object)
{
    QByteArray out;
    writeObject(out, object);
    return out;
}

QString queryValueText(const QJsonValue& value)
{
    // Numbers and booleans become plain text, such as 5 or true; null, arrays and objects give
    // empty text.
    return value.toVariant().toString();
}

QString queryString(const QJsonObject& params)
{
    QStringList items;
    for (auto it = params.begin(); it != params.end(); ++it) {
        // Name and value are encoded separately, so only the "=" and "&" added here stay bare:
        // {"a":"1&2","b":3} gives "a=1%262&b=3".
        items << QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(queryValueText(it.value())));
    }
    return items.join(QLatin1Char('&'));
}

} // namespace opensdk
