// How the plug-in reads the arguments of a page call (scripthost/kpagearguments): each
// value of a call payload (a JSON array of wire values, made VARIANTs by the bridge's
// kjs::variantFromWire) read as text, as a whole number and as a callback, the callback
// kept and answered once, as the page methods do.

#include "fuzzsupport.h"

#include "core/kpagearguments.h"
#include "kjsvariant.h"

#include <QJsonArray>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QJsonArray list;
    if (!fuzz::wireValues(data, size, &list))
        return 0;
    const kjs::CallbackMaker makeCallback = [](qint64) { return fuzz::newCallback(); };
    IKJsCallback* slot = nullptr;
    QString texts;
    for (const QJsonValue& value : list) {
        VARIANT v;
        kjs::variantFromWire(value, &v, makeCallback);
        QString text;
        if (tmplhost::readTextArgument(&v, &text))
            texts += text;
        const int32_t n = tmplhost::readIntegerArgument(&v);
        if (v.vt == VT_I4 && n != v.lVal)
            fuzz::fail("a whole number changed", QString::number(v.lVal));
        if (tmplhost::isCallbackArgument(&v))
            tmplhost::storeCallback(slot, &v);
        VariantClear(&v);
    }
    tmplhost::answerCallback(slot, texts);
    if (slot)
        fuzz::fail("an answered callback stayed in its slot");
    if (fuzz::liveCallbacks() != 0)
        fuzz::fail("a callback outlived its answer");
    return 0;
}
