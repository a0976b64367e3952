/*
 * Works out the answer text expected for a response body, by a short and direct route. answerFor()
 * parses the body with jsoncpp, jsonToVariant() copies the tree into QVariants, and
 * variantMapSerialize() writes them as JSON without white space. The functions share no state.
 * Objects pass through QVariantMap, so keys come out sorted and not in the order of the body.
 */
#include "referenceanswer.h"

#include <QLocale>
#include <QStringList>
#include <QVariantList>

#include <json/reader.h>

#include <cmath>
#include <exception>

namespace referenceanswer
{

namespace
{

void writeString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
        // Plain char may be signed. Bytes of a multi-byte UTF-8 character would then be negative
        // and wrongly count as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

void writeVariant(QByteArray& out, const QVariant& value)
{
    // Comes before the switch because JSON null arrives as an invalid variant, which has no type
    // to choose by.
    if (!value.isValid() || value.isNull()) {
        out += "null";
        return;
    }
    switch (int(value.userType())) {
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        out += QByteArray::number(value.toLongLong());
        return;
    // Kept apart from the signed types: 18446744073709551615 read as a signed number would turn
    // into -1.
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        out += QByteArray::number(value.toULongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Writes the fewest digits that read back as the same double, so 1.0 becomes 1. JSON has
        // no form for infinity or NaN.
        out += std::isfinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest)
                                : QByteArray("null");
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out += '{';
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it != map.cbegin())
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
        out += '[';
        bool first = true;
        for (const QVariant& item : value.toList()) {
            if (!first)
                out += ',';
            first = false;
            writeVariant(out, item);
        }
        out += ']';
        return;
    }
    default:
        writeString(out, value.toString());
        return;
    }
}

} // namespace

QVariant jsonToVariant(const Json::Value& value)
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
        // The length comes from the two pointers, so a NUL inside the string doesn't cut it short.
        // Member names below are read the same way.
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
            list.append(jsonToVariant(item));
        return list;
    }
    case Json::objectValue: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const char* end = nullptr;
            const char* begin = it.memberName(&end);
            // Keys that differ in jsoncpp can become equal here, since broken UTF-8 turns into the
            // replacement character. The one visited later then replaces the earlier.
            map.insert(QString::fromUtf8(begin, int(end - begin)), jsonToVariant(*it));
        }
        return map;
    }
    }
    return QVariant();
}

QString variantMapSerialize(const QVariantMap& map)
{
    QByteArray out;
    writeVariant(out, QVariant(map));
    return QString::fromUtf8(out);
}

QString answerFor(const QByteArray& body)
{
    QString status = QStringLiteral("SUCCESS");
    Json::Value data(Json::nullValue);
    try {
        Json::Reader reader;
        const char* begin = body.constData();
        // The text ends at the first NUL, whatever the size of the body.
        if (!reader.parse(begin, begin + qstrlen(begin), data, true)) {
            status = QStringLiteral("INVALID_JSON");
            // A failed parse can leave part of a tree behind, which must not get into the answer.
            data = Json::Value(Json::nullValue);
        }
    } catch (const std::exception&) {
        // jsoncpp throws for some input, such as nesting beyond its limit, instead of returning
        // false.
        status = QStringLiteral("INVALID_JSON");
        data = Json::Value(Json::nullValue);
    }
    const QVariantMap result{{QStringLiteral("error_code"), status},
                             {QStringLiteral("data"), jsonToVariant(data)}};
    // The code is 0 on failure too; only error_code tells. A body that doesn't parse gives
    // {"code":0,"result":{"data":null,"error_code":"INVALID_JSON"}}.
    const QVariantMap answer{{QStringLiteral("code"), 0}, {QStringLiteral("result"), result}};
    return variantMapSerialize(answer);
}

} // namespace referenceanswer
