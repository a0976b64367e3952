// The bridge's call messages from a page: the payload, a JSON array of wire values
// ([tag, value]), read as KJsBridgePage reads it (kjs::variantFromWire for each value),
// and the reply's values written back (kjs::wireFromVariant). Plain values must make the
// round trip unchanged, and every callback made for the call must be released with it.

#include "fuzzsupport.h"

#include "kjsvariant.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QJsonArray list;
    if (!fuzz::wireValues(data, size, &list))
        return 0;
    std::vector<VARIANT> args(size_t(list.size()));
    const kjs::CallbackMaker makeCallback = [](qint64) { return fuzz::newCallback(); };
    QJsonArray reply;
    for (int i = 0; i < list.size(); ++i) {
        const QJsonValue value = list.at(i);
        const bool ok = kjs::variantFromWire(value, &args[size_t(i)], makeCallback);
        if (!ok && args[size_t(i)].vt != VT_EMPTY)
            fuzz::fail("a malformed value left a variant behind");
        const QJsonArray back = kjs::wireFromVariant(args[size_t(i)]);
        reply.append(back);
        const QString tag = value.toArray().at(0).toString();
        if (ok && args[size_t(i)].vt != VT_ERROR &&
            (tag == QLatin1String("s") || tag == QLatin1String("i") || tag == QLatin1String("b")) &&
            (back.at(0) != value.toArray().at(0) || back.at(1) != value.toArray().at(1)))
            fuzz::fail("a value changed on its way back",
                       QString::fromUtf8(QJsonDocument(QJsonArray{value, back}).toJson()));
    }
    // The reply travels as JSON text the page parses.
    const QByteArray text = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    if (!QJsonDocument::fromJson(text).isArray())
        fuzz::fail("the reply is no JSON array", QString::fromUtf8(text));
    for (VARIANT& v : args)
        VariantClear(&v);
    if (fuzz::liveCallbacks() != 0)
        fuzz::fail("a callback outlived its call");
    return 0;
}
