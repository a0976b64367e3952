/*
 * Turns a script id into a store template id over HTTP, one lookup at a time. fetchTemplateId()
 * drops the previous request, builds the address and starts a KHttpRequest; onDownloadFinished()
 * hands the reply to parseReply(), keeps the id and emits the result. m_request marks the current
 * lookup: it is cleared when that one ends or is dropped, and an answer from another sender is
 * ignored.
 */
#include "ribbon/kfetchtemplateidproxy.h"

#include "core/kinstallinfo.h"
#include "ribbon/khttprequest.h"

#include "kpluginssettings.h"

#include <QUrl>
#include <json/json.h>

#include <exception>
#include <limits>
#include <memory>
#include <sstream>

namespace tmplhost
{

namespace
{

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

} // namespace

KFetchTemplateIdProxy::KFetchTemplateIdProxy(QObject* parent) : QObject(parent) {}

KFetchTemplateIdProxy::~KFetchTemplateIdProxy() = default;

QString KFetchTemplateIdProxy::templateServiceUrl()
{
    KPluginsSettings settings;
    const QString url =
        settings.value(QStringLiteral("tmplhostopts/template_service_url")).toString().trimmed();
    return withoutTrailingSlash(url.isEmpty() ? QStringLiteral("https://mb.zuzevaredurad.com")
                                              : url);
}

// The key is joined first and then encoded as one value: version "1.2", channel "a b" and device
// key "k" make it end in "1.2_a%20b_k". serviceUrl goes in unencoded.
QString KFetchTemplateIdProxy::lookupAddressPrefix(const QString& serviceUrl,
                                                   const QString& version, const QString& channel,
                                                   const QString& deviceKey)
{
    // Host values may hold "&", "#" or spaces: each goes out percent-encoded.
    const QString key =
        QStringLiteral("pc_zuzevaredurad_app_%1_%2_%3").arg(version, channel, deviceKey);
    return withoutTrailingSlash(serviceUrl) +
           QStringLiteral("/super_mb/v1/mb_id_by_script_id?rmsp=") + encoded(key) +
           QStringLiteral("&script_id=");
}

QString KFetchTemplateIdProxy::lookupAddress(const QString& scriptId)
{
    static const QString prefix =
        lookupAddressPrefix(templateServiceUrl(), appVersion(), installChannel(), deviceKey());
    return prefix + encoded(scriptId);
}

bool KFetchTemplateIdProxy::parseReply(const QByteArray& data, int* storeTemplateId)
{
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        if (!reader->parse(data.constData(), data.constData() + data.size(), &root, &errors))
            return false;
    } catch (const std::exception&) {
        // jsoncpp throws past its nesting limit instead of failing the parse.
        return false;
    }
    // Access by member name needs an object; on an array jsoncpp would throw, and the try block
    // above has ended.
    if (root.isNull() || !root.isObject())
        return false;
    const Json::Value& result = root["result"];
    const Json::Value& msg = root["msg"];
    if (!result.isString() || result.asString() != "ok" || !msg.isString() ||
        msg.asString() != "success")
        return false;
    const Json::Value& id = root["data"];
    // 12 gives 12, 12.7 is cut to 12, and 3000000000 or the text "12" leaves 0, with the reply
    // still counted as a success.
    int value = 0;
    if (id.isInt())
        value = id.asInt();
    else if (id.isDouble() && id.asDouble() >= std::numeric_limits<int>::min() &&
             id.asDouble() <= std::numeric_limits<int>::max())
        value = int(id.asDouble());
    if (storeTemplateId)
        *storeTemplateId = value;
    return true;
}

void KFetchTemplateIdProxy::fetchTemplateId(const QString& scriptId)
{
    cancel();
    auto* request = new KHttpRequest(this);
    // Set before get(), because onDownloadFinished() ignores a sender that is not m_request.
    m_request = request;
    connect(request, &KHttpRequest::finished, this, &KFetchTemplateIdProxy::onDownloadFinished);
    request->get(lookupAddress(scriptId), QMap<QString, QString>());
}

void KFetchTemplateIdProxy::cancel()
{
    if (!m_request)
        return;
    KHttpRequest* request = m_request;
    m_request = nullptr;
    // Disconnected before cancel(), so a finished signal sent from there does not reach this
    // object.
    request->disconnect(this);
    request->cancel();
    request->deleteLater();
}

void KFetchTemplateIdProxy::onDownloadFinished(bool ok, const QByteArray& data)
{
    if (!m_request || sender() != m_request)
        return;
    // A finished lookup is done with: its request goes.
    KHttpRequest* request = m_request;
    m_request = nullptr;
    request->disconnect(this);
    // The request is still emitting its signal at this point, so it is deleted later, from the
    // event loop.
    request->deleteLater();

    int id = 0;
    const bool result = ok && parseReply(data, &id);
    // A failed lookup keeps the previous id, so listeners must check ok before they read
    // storeTemplateId(). m_request is already clear, so they may start the next lookup from their
    // slot.
    if (result)
        m_storeTemplateId = id;
    emit fetchTemplateIdFinished(result);
}

} // namespace tmplhost
