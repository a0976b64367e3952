#pragma once
// The data-store methods of "OpenPlatform": login state and login at the financial data
// store, its data functions, search, the user's privileges and function values with or
// without a date range. Each call sends one request over the host's download manager,
// watched by a KHttpAccess, and answers its own page callback once with
// {"code":0,"result":{"error_code":...,"data":...}}; a page not granted the
// user-information scope gets {"code":1005,"result":{}} and nothing is sent. Replies are
// parsed and their answers built on a worker thread; pages get them in the order the
// replies ended.

#include "kjsextension.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class KCloudServiceProxy;
class QByteArray;
class KDownloadParams;
class QJsonObject;

namespace tmplhost
{

class KHttpAccess;

class KDataStoreApiImpl : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KDataStoreApiImpl)

public:
    static constexpr int kTimeoutMs = 15000;
    // The most a reply may hold, decoded; a larger one is a NETWORK_ERROR.
    static constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;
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

    // Whether pages may read the user's data (may ask the user); every request waits
    // for its yes. Without a gate nothing is granted.
    using UserInfoGate = std::function<bool()>;

    explicit KDataStoreApiImpl(QObject* parent = nullptr, UserInfoGate canReadUserInfo = {});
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
    // Reentrant (it runs on worker threads): a plain function of its arguments. The body
    // is let go once read: the answer is built without it.
    static QString answerFor(bool error, bool timedOut, QByteArray body);
    static QString notGrantedAnswer();

    QString sessionId() const { return m_sessionId; }
    // Calls not yet answered: requests in flight and answers being built.
    int pendingCount() const { return m_pending.size() + m_answers.size(); }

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
    // URL (with the GET parameter), headers, cookie and bound of one call.
    KDownloadParams request(Method method, const QString& parameter) const;
    void post(Method method, const QJsonObject& body, IKJsCallback* callback);
    void get(Method method, const QString& parameter, IKJsCallback* callback);
    void watch(const KDownloadParams& params, IKJsCallback* callback);
    // Hands the answers that are ready, oldest first, to their pages.
    void deliverAnswers();
    // Whether the page may read the user's data (the account API; may ask the user).
    bool canReadUserInfo();

    // An answer being built off the GUI thread, for the callback it goes to.
    struct Answer {
        IKJsCallback* callback = nullptr; // one reference
        QFutureWatcher<QString>* text = nullptr;
    };

    QList<KHttpAccess*> m_pending;
    QList<Answer> m_answers; // in the order the replies ended
    QPointer<KCloudServiceProxy> m_cloudProxy;
    UserInfoGate m_canReadUserInfo;
    QString m_sessionId;
};

} // namespace tmplhost
