#include "datastore/kdatastoreapiimpl.h"

#include "convertjsonhelper.h"
#include "core/kappkey.h"
#include "core/kinstallinfo.h"
#include "core/kmachineidentity.h"
#include "core/kpagearguments.h"
#include "datastore/khttpaccess.h"
#include "kcloudserviceproxy.h"
#include "kdownloadmgr.h"
#include "kdownloadparams.h"
#include "kparalleljsonreader.h"
#include "kpluginssettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QtConcurrent>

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

QString encoded(const QString& text)
{
    // Unreserved ASCII stays; every other UTF-8 byte becomes %XX.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

KDataStoreApiImpl::KDataStoreApiImpl(QObject* parent, UserInfoGate canReadUserInfo)
    : QObject(parent), m_canReadUserInfo(std::move(canReadUserInfo))
{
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
    // Answers still being built finish on their own; nobody hears them.
    const QList<Answer> answers = m_answers;
    m_answers.clear();
    for (const Answer& answer : answers) {
        answer.text->disconnect(this);
        delete answer.text;
        if (answer.callback)
            answer.callback->Release();
    }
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

QString KDataStoreApiImpl::answerFor(bool error, bool timedOut, QByteArray body)
{
    int status = error ? NetworkError : timedOut ? NetworkTimeout : Success;
    Json::Value data(Json::nullValue);
    if (status == Success) {
        try {
            // Up to the first NUL, as the service's text ends there. A reply of
            // megabytes is read in pieces on several threads, into the same tree.
            const char* begin = body.constData();
            if (!KParallelJsonReader::parse(begin, begin + qstrlen(begin), data)) {
                status = InvalidJson;
                data = Json::Value(Json::nullValue);
            }
        } catch (const std::exception&) {
            status = InvalidJson;
            data = Json::Value(Json::nullValue);
        }
    }
    body = QByteArray(); // freed here when it was the last copy, before the text is written
    // The tree moves into the answer: a reply of megabytes is not copied.
    const QVariantMap result{
        {QStringLiteral("error_code"), statusName(status)},
        {QStringLiteral("data"), ConvertJsonHelper::jsonToVariant(std::move(data))}};
    const QVariantMap answer{{QStringLiteral("code"), 0}, {QStringLiteral("result"), result}};
    return ConvertJsonHelper::variantMapSerialize(answer);
}

bool KDataStoreApiImpl::canReadUserInfo()
{
    // The gate may ask the user in a dialog of its own event loop.
    const UserInfoGate gate = m_canReadUserInfo;
    return gate && gate();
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

KDownloadParams KDataStoreApiImpl::request(Method method, const QString& parameter) const
{
    // The download manager follows redirects within the origin only, keeps no cookies of
    // its own and bounds the reply by its decoded size.
    KDownloadParams params;
    params.setUrl(methodUrl(method) + parameter);
    // Every call but the functions list names the JSON type, the privilege query (a GET
    // without a body) too.
    if (method != Funcs)
        params.setHeader(QStringLiteral("Content-Type"), QLatin1String(kContentType));
    params.setCookie(QStringLiteral("qel_sid=%1").arg(m_sessionId));
    params.setMaxBodySize(kMaxReplyBytes);
    return params;
}

void KDataStoreApiImpl::post(Method method, const QJsonObject& body, IKJsCallback* callback)
{
    KDownloadParams params = request(method, QString());
    params.setOperation(KDownloadParams::OpPost).setUploadData(QJsonDocument(body).toJson());
    watch(params, callback);
}

void KDataStoreApiImpl::get(Method method, const QString& parameter, IKJsCallback* callback)
{
    KDownloadParams params = request(method, parameter);
    params.setOperation(KDownloadParams::OpGet);
    watch(params, callback);
}

void KDataStoreApiImpl::watch(const KDownloadParams& params, IKJsCallback* callback)
{
    KDownloadMgr* mgr = KDownloadMgr::defaultInstance();
    // An address the manager refuses gives an invalid id: the watch reports an error.
    const TASKID id = mgr ? mgr->createTask(params) : KDOWNLOAD_INVALID_TASKID;
    auto* access = new KHttpAccess(id, callback, kTimeoutMs, mgr);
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
    Answer answer;
    answer.callback = httpAccess->callback();
    if (answer.callback)
        answer.callback->AddRef();
    // A reply of megabytes takes seconds to parse and convert: not on the GUI thread.
    answer.text = new QFutureWatcher<QString>(this);
    connect(answer.text, &QFutureWatcherBase::finished, this, &KDataStoreApiImpl::deliverAnswers);
    m_answers.append(answer);
    // The body moves into the call, so that the worker's copy can be the last one.
    answer.text->setFuture(
        QtConcurrent::run([error = httpAccess->isError(), timedOut = httpAccess->isTimeout(),
                           body = httpAccess->data()]() mutable {
            return answerFor(error, timedOut, std::move(body));
        }));
    httpAccess->deleteLater();
}

void KDataStoreApiImpl::deliverAnswers()
{
    // An answer waits for those of the replies that ended before its own.
    QPointer<KDataStoreApiImpl> self(this);
    while (self && !m_answers.isEmpty() && m_answers.first().text->isFinished()) {
        const Answer answer = m_answers.takeFirst();
        const QString text = answer.text->result();
        answer.text->disconnect(this);
        answer.text->deleteLater();
        if (answer.callback) {
            // The page's handler may run a nested event loop, or end this object.
            callWithText(answer.callback, text);
            answer.callback->Release();
        }
    }
}

void KDataStoreApiImpl::isDataStoreLogined(const VARIANT* callback)
{
    IKJsCallback* cb = nullptr;
    if (!begin(callback, &cb))
        return;
    QJsonObject body = commonBody();
    body.insert(QStringLiteral("app_id"), pluginAppKey());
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
