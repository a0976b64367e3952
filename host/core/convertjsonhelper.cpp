#include "convertjsonhelper.h"

#include <QLocale>
#include <QStringList>
#include <QVariantList>

#include <json/writer.h>

#include <cmath>
#include <memory>

namespace
{

Json::StreamWriterBuilder& compactWriter()
{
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

void writeString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char c : utf8) {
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

// Straight to text: a reply of megabytes would otherwise be copied into a jsoncpp tree
// once more only to be written out.
void writeVariant(QByteArray& out, const QVariant& value)
{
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

QString ConvertJsonHelper::jsonSerialize(const Json::Value& value)
{
    return fromStd(Json::writeString(compactWriter(), value));
}

QVariant ConvertJsonHelper::jsonToVariant(const Json::Value& value)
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
            list.append(jsonToVariant(item));
        return list;
    }
    case Json::objectValue: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const char* end = nullptr;
            const char* begin = it.memberName(&end);
            map.insert(QString::fromUtf8(begin, int(end - begin)), jsonToVariant(*it));
        }
        return map;
    }
    }
    return QVariant();
}

Json::Value ConvertJsonHelper::variantToJson(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return Json::Value(Json::nullValue);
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
        Json::Value object(Json::objectValue);
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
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
    QByteArray out;
    writeVariant(out, QVariant(map));
    return QString::fromUtf8(out);
}
