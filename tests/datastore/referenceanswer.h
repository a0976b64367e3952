#pragma once
// The data-store answer as the host's JSON helper built it before its answers were
// written straight from the jsoncpp tree: a copy kept only as the reference the
// differential tests compare the live route with. Not to be "improved".

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <json/value.h>

namespace referenceanswer
{

QVariant jsonToVariant(const Json::Value& value);
QString variantMapSerialize(const QVariantMap& map);
// The plug-in's answer for a finished reply with this body (no error, no time-out).
QString answerFor(const QByteArray& body);

} // namespace referenceanswer
