#include "datastore/kdatastoreapiimpl.h"

#include "convertjsonhelper.h"
#include "core/kinstallinfo.h"
#include "core/kmachineidentity.h"
#include "core/kservicemanager.h"
#include "datastore/khttpaccess.h"
#include "kcloudserviceproxy.h"
#include "khostconfig.h"
#include "kpluginssettings.h"
#include "scripthost/kauthapiimpl.h"
#include "scripthost/kpagearguments.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <json/reader.h>

#include <exception>
#include <utility>

namespace tmplhost
{

namespace
{

const char kDefaultBaseUrl[] = "https://quant.zuzevaredurad.com";
const char kPlatform[] = "pc";
const char kSource[] = "zivivad";
const char kContentType[] = "application/json; charset=utf-8";

const char* const kPaths[] = {
    "/user/v1/is_login",
    "/user/v1/login",
    "/data/v1/qel_funcs",
    "/search/v1/qel_search",
    "/auth/v1/user_privilege_info",
    "/auth/v1/qel_notime_data_auth",
    "/auth/v1/qel_time_data_auth",
};

QSslConfiguration sslConfiguration()
{
    // The host's extra CA (a local service's own) is trusted as well; peers are verified.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const auto settings = KHostConfig::open(QStringLiteral("sheetapp.ini"));
    const QString caFile = settings->value(QStringLiteral("network/ca_file")).toString();
    if (!caFile.isEmpty())
        ssl.setCaCertificates(ssl.caCertificates() + KHostConfig::certificatesFromFile(caFile));
    return ssl;
}

QString encoded(const QString& text)
{
    // Unreserved ASCII stays; every other UTF-8 byte becomes %XX.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

KDataStoreApiImpl* KServiceManager::dataStoreApi()
{
    // A child like the other API objects, so it goes with this manager.
    auto* api = findChild<KDataStoreApiImpl*>(QString(), Qt::FindDirectChildrenOnly);
    if (!api)
        api = new KDataStoreApiImpl(this);
    return api;
}

KDataStoreApiImpl::KDataStoreApiImpl(QObject* parent) : QObject(parent)
{
    m_network = new QNetworkAccessManager(this);
    // Exactly the cookie we set goes out: no jar adds one or keeps what a reply sets.
    m_network->setCookieJar(nullptr);
    m_cloudProxy = KCloudServiceProxy::instance();
    if (m_cloudProxy) {
        connect(m_cloudProxy, SIGNAL(initFinished()), this, SLOT(onUserInfoChanged()));
        connect(m_cloudProxy, SIGNAL(userInfoChange(int)), this, SLOT(onUserInfoChanged()));
        connect(m_cloudProxy, SIGNAL(logincancel()), this, SLOT(onUserInfoChanged()));
        connect(m_cloudProxy, SIGNAL(disconnected()), this, SLOT(onUserInfoChanged()));
        connect(m_cloudProxy, SIGNAL(signal_vipInfoChanged(const QMap<QString, QString>&)), this,
                SLOT(onUserInfoChanged()));
    }
    onUserInfoChanged();
}

KDataStoreApiImpl::~KDataStoreApiImpl()
{
    // The watches are ours to end: each releases its page callback and its reply.
    const QList<KHttpAccess*> pending = m_pending;
    m_pending.clear();
    for (KHttpAccess* access : pending) {
        access->disconnect(this);
        delete access;
    }
    delete m_network;
    m_network = nullptr;
}

void KDataStoreApiImpl::onUserInfoChanged()
{
    if (!m_cloudProxy)
        return;
    const QString id = m_cloudProxy->getUserInfo().sessionId();
    if (id != m_sessionId)
        m_sessionId = id;
}

QString KDataStoreApiImpl::baseUrl()
{
    KPluginsSettings settings;
    QString url = settings.value(QStringLiteral("tmplhostopts/datastore_url")).toString().trimmed();
    if (url.isEmpty())
        url = QLatin1String(kDefaultBaseUrl);
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString KDataStoreApiImpl::methodUrl(Method method)
{
    // Built on a method's first use and kept for the process.
    static QString urls[MethodCount];
    QString& url = urls[method];
    if (url.isEmpty()) {
        url = baseUrl() + QLatin1String(kPaths[method]);
        if (method == Funcs || method == Privilege)
            url += QStringLiteral("?platform=%1&source=%2&version=%3")
                       .arg(QLatin1String(kPlatform), QLatin1String(kSource), appVersion());
    }
    return url;
}

QString KDataStoreApiImpl::statusName(int status)
{
    switch (status) {
    case Success:
        return QStringLiteral("SUCCESS");
    case InvalidJson:
        return QStringLiteral("INVALID_JSON");
    case EmptyFunction:
        return QStringLiteral("EMPTY_FUNCTION");
    case FunctionNotExist:
        return QStringLiteral("FUNCTION_NOT_EXSIT");
    case ParamCountUnmatch:
        return QStringLiteral("PARAM_COUNT_UNMATCH");
    case LostParamName:
        return QStringLiteral("LOST_PARAM_NAME");
    case InvalidParamValue:
        return QStringLiteral("INVALID_PARAM_VALUE");
    case NetworkError:
        return QStringLiteral("NETWORK_ERROR");
    case NetworkTimeout:
        return QStringLiteral("NETWORK_TIMEOUT");
    default:
        return QStringLiteral("UNKNOW_ERROR");
    }
}

QString KDataStoreApiImpl::notGrantedAnswer()
{
    Json::Value answer(Json::objectValue);
    answer["code"] = kNotGrantedCode;
    answer["result"] = Json::Value(Json::objectValue);
    return ConvertJsonHelper::jsonSerialize(answer);
}

QString KDataStoreApiImpl::answerFor(bool error, bool timedOut, const QByteArray& body)
{
    int status = error ? NetworkError : timedOut ? NetworkTimeout : Success;
    Json::Value data(Json::nullValue);
    if (status == Success) {
        try {
            Json::Reader reader;
            // Up to the first NUL, as the service's text ends there.
            const char* begin = body.constData();
            if (!reader.parse(begin, begin + qstrlen(begin), data, true)) {
                status = InvalidJson;
                data = Json::Value(Json::nullValue);
            }
        } catch (const std::exception&) {
            status = InvalidJson;
            data = Json::Value(Json::nullValue);
        }
    }
    // The tree moves into the answer: a reply of megabytes is not copied.
    const QVariantMap result{
        {QStringLiteral("error_code"), statusName(status)},
        {QStringLiteral("data"), ConvertJsonHelper::jsonToVariant(std::move(data))}};
    const QVariantMap answer{{QStringLiteral("code"), 0}, {QStringLiteral("result"), result}};
    return ConvertJsonHelper::variantMapSerialize(answer);
}

bool KDataStoreApiImpl::canReadUserInfo()
{
    KServiceManager* manager = KServiceManager::existingInstance();
    KAuthApiImpl* auth = manager ? manager->authApi() : nullptr;
    return auth && auth->canReadUserInfo();
}

bool KDataStoreApiImpl::begin(const VARIANT* callback, IKJsCallback** out)
{
    IKJsCallback* slot = nullptr;
    storeCallback(slot, callback);
    // The confirm dialog may run a nested event loop: this object may go meanwhile.
    QPointer<KDataStoreApiImpl> self(this);
    const bool granted = canReadUserInfo();
    if (!self || !granted) {
        answerCallback(slot, notGrantedAnswer());
        return false;
    }
    *out = slot;
    return true;
}

QJsonObject KDataStoreApiImpl::commonBody() const
{
    return QJsonObject{{QStringLiteral("platform"), QLatin1String(kPlatform)},
                       {QStringLiteral("source"), QLatin1String(kSource)},
                       {QStringLiteral("version"), appVersion()}};
}

QNetworkRequest KDataStoreApiImpl::request(Method method, const QString& parameter) const
{
    QNetworkRequest request(QUrl(methodUrl(method) + parameter, QUrl::TolerantMode));
    static const QSslConfiguration ssl = sslConfiguration();
    request.setSslConfiguration(ssl);
    // Every call but the functions list names the JSON type, the privilege query (a GET
    // without a body) too.
    if (method != Funcs)
        request.setRawHeader("Content-Type", kContentType);
    request.setRawHeader("Cookie", QStringLiteral("qel_sid=%1").arg(m_sessionId).toUtf8());
    return request;
}

void KDataStoreApiImpl::post(Method method, const QJsonObject& body, IKJsCallback* callback)
{
    watch(m_network->post(request(method, QString()), QJsonDocument(body).toJson()), callback);
}

void KDataStoreApiImpl::get(Method method, const QString& parameter, IKJsCallback* callback)
{
    watch(m_network->get(request(method, parameter)), callback);
}

void KDataStoreApiImpl::watch(QNetworkReply* reply, IKJsCallback* callback)
{
    auto* access = new KHttpAccess(reply, callback, kTimeoutMs);
    connect(access, SIGNAL(done(tmplhost::KHttpAccess*)), this,
            SLOT(onHttpAccessDone(tmplhost::KHttpAccess*)));
    if (!m_pending.contains(access))
        m_pending.append(access);
    access->start();
    // The access holds its own reference.
    if (callback)
        callback->Release();
}

void KDataStoreApiImpl::onHttpAccessDone(KHttpAccess* httpAccess)
{
    if (!httpAccess || !m_pending.removeOne(httpAccess))
        return;
    IKJsCallback* callback = httpAccess->callback();
    if (callback) {
        callback->AddRef();
        callWithText(callback,
                     answerFor(httpAccess->isError(), httpAccess->isTimeout(), httpAccess->data()));
        callback->Release();
    }
    httpAccess->deleteLater();
}

void KDataStoreApiImpl::isDataStoreLogined(const VARIANT* callback)
{
    IKJsCallback* cb = nullptr;
    if (!begin(callback, &cb))
        return;
    QJsonObject body = commonBody();
    body.insert(QStringLiteral("app_id"), KAuthApiImpl::appKey());
    post(IsLogin, body, cb);
}

void KDataStoreApiImpl::loginDataStore(const QString& loginCode, const VARIANT* callback)
{
    IKJsCallback* cb = nullptr;
    if (!begin(callback, &cb))
        return;
    QJsonObject body = commonBody();
    body.insert(QStringLiteral("login_code"), loginCode);
    body.insert(QStringLiteral("machine_code"), machineCode());
    post(Login, body, cb);
}

void KDataStoreApiImpl::getDataStoreFuncs(const QString& name, const VARIANT* callback)
{
    IKJsCallback* cb = nullptr;
    if (!begin(callback, &cb))
        return;
    // A page's text goes into the query encoded, or "&" and "#" in it would add items or
    // cut the address.
    get(Funcs, name.isEmpty() ? QString() : QStringLiteral("&name=") + encoded(name), cb);
}

void KDataStoreApiImpl::searchDataStore(const QString& keyword, const QString& searchType,
                                        int32_t pageNo, int32_t pageSize, const VARIANT* callback)
{
    IKJsCallback* cb = nullptr;
    if (!begin(callback, &cb))
        return;
    QJsonObject body = commonBody();
    body.insert(QStringLiteral("keyword"), encoded(keyword));
    body.insert(QStringLiteral("search_type"), searchType);
    body.insert(QStringLiteral("page_no"), int(pageNo));
    body.insert(QStringLiteral("page_size"), int(pageSize));
    post(Search, body, cb);
}

void KDataStoreApiImpl::getDataStorePrivilegeInfo(const QString& pid, const VARIANT* callback)
{
    IKJsCallback* cb = nullptr;
    if (!begin(callback, &cb))
        return;
    get(Privilege, QStringLiteral("&pid=") + encoded(pid), cb);
}

void KDataStoreApiImpl::getDataStoreFuncsData(const QString& entityType, const QString& code,
                                              const QString& funcs, const VARIANT* callback)
{
    IKJsCallback* cb = nullptr;
    if (!begin(callback, &cb))
        return;
    QJsonObject body = commonBody();
    body.insert(QStringLiteral("entity_type"), entityType);
    body.insert(QStringLiteral("wind_code"), code);
    body.insert(QStringLiteral("funcs"), funcs);
    post(Values, body, cb);
}

void KDataStoreApiImpl::getDataStoreFuncsDataByTime(const QString& entityType, const QString& code,
                                                    const QString& funcs, const QString& startDate,
                                                    const QString& endDate, const VARIANT* callback)
{
    IKJsCallback* cb = nullptr;
    if (!begin(callback, &cb))
        return;
    QJsonObject body = commonBody();
    body.insert(QStringLiteral("entity_type"), entityType);
    body.insert(QStringLiteral("wind_code"), code);
    body.insert(QStringLiteral("funcs"), funcs);
    body.insert(QStringLiteral("start_date"), startDate);
    body.insert(QStringLiteral("end_date"), endDate);
    post(ValuesByTime, body, cb);
}

} // namespace tmplhost
