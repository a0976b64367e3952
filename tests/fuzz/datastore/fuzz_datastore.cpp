// The data store's reply as the page's answer is built from it
// (tmplhost::KDataStoreApiImpl::answerFor: jsoncpp reads the body, ConvertJsonHelper turns it
// into variants and writes the answer). The answer must always be JSON the page can
// parse, with the reply's outcome in it.

#include "fuzzsupport.h"

#include "datastore/kdatastoreapiimpl.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer =
        tmplhost::KDataStoreApiImpl::answerFor(false, false, fuzz::inputBytes(data, size));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fuzz::fail("the page's answer is no JSON object", answer);
    const QJsonObject object = doc.object();
    const QString code = object.value(QStringLiteral("result"))
                             .toObject()
                             .value(QStringLiteral("error_code"))
                             .toString();
    if (object.value(QStringLiteral("code")).toInt(-1) != 0 ||
        (code != QLatin1String("SUCCESS") && code != QLatin1String("INVALID_JSON")))
        fuzz::fail("the answer lost the reply's outcome", answer);
    return 0;
}
