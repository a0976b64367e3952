#pragma once
// The data-store methods of "OpenPlatform": login state and login at the financial data
// store, its data functions, search, the user's privileges and function values with or
// without a date range. Each call sends one request, watched by a KHttpAccess, and
// answers its own page callback once with {"code":0,"result":{"error_code":...,
// "data":...}}; a page not granted the user-information scope gets
// {"code":1005,"result":{}} and nothing is sent.

#include "kjsextension.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class KCloudServiceProxy;
class QByteArray;
class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace tmplhost
{

class KHttpAccess;

class KDataStoreApiImpl : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KDataStoreApiImpl)

public:
    static constexpr int kTimeoutMs = 15000;
    static constexpr int kNotGrantedCode = 1005;

    // The requests' outcomes; pages see the names.
    enum Status {
        Success = 0,
        InvalidJson = 1,
        EmptyFunction = 2,
        FunctionNotExist = 3,
        ParamCountUnmatch = 4,
        LostParamName = 5,
        InvalidParamValue = 6,
        NetworkError = 7,
        NetworkTimeout = 8,
    };

    explicit KDataStoreApiImpl(QObject* parent = nullptr);
    // Requests still in flight end here; their pages get no answer.
    ~KDataStoreApiImpl() override;

    // The page methods (ids 10 to 16); callback is the page's function argument.
    void isDataStoreLogined(const VARIANT* callback);
    void loginDataStore(const QString& loginCode, const VARIANT* callback);
    void getDataStoreFuncs(const QString& name, const VARIANT* callback);
    void searchDataStore(const QString& keyword, const QString& searchType, int32_t pageNo,
                         int32_t pageSize, const VARIANT* callback);
    void getDataStorePrivilegeInfo(const QString& pid, const VARIANT* callback);
    void getDataStoreFuncsData(const QString& entityType, const QString& code, const QString& funcs,
                               const VARIANT* callback);
    void getDataStoreFuncsDataByTime(const QString& entityType, const QString& code,
                                     const QString& funcs, const QString& startDate,
                                     const QString& endDate, const VARIANT* callback);

    // The data store's origin: plugins.ini, tmplhostopts/datastore_url, else the
    // service's own; never with a trailing slash.
    static QString baseUrl();
    static QString statusName(int status);
    // The page's answer to a finished watch: error first, then time-out, else the body.
    static QString answerFor(bool error, bool timedOut, const QByteArray& body);
    static QString notGrantedAnswer();

    QString sessionId() const { return m_sessionId; }
    int pendingCount() const { return m_pending.size(); }

private slots:
    void onHttpAccessDone(tmplhost::KHttpAccess* httpAccess);
    void onUserInfoChanged();

private:
    enum Method { IsLogin, Login, Funcs, Search, Privilege, Values, ValuesByTime, MethodCount };

    static QString methodUrl(Method method);
    QJsonObject commonBody() const;
    // Takes the callback and checks the permission; null (and the page answered or
    // dropped) when the call goes no further. The caller then owns one reference.
    bool begin(const VARIANT* callback, IKJsCallback** out);
    // URL (with the GET parameter), headers and cookie of one call.
    QNetworkRequest request(Method method, const QString& parameter) const;
    void post(Method method, const QJsonObject& body, IKJsCallback* callback);
    void get(Method method, const QString& parameter, IKJsCallback* callback);
    void watch(QNetworkReply* reply, IKJsCallback* callback);
    // Whether the page may read the user's data (the account API; may ask the user).
    static bool canReadUserInfo();

    QNetworkAccessManager* m_network = nullptr;
    QList<KHttpAccess*> m_pending;
    QPointer<KCloudServiceProxy> m_cloudProxy;
    QString m_sessionId;
};

} // namespace tmplhost
