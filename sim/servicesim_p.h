#pragma once
// Internals of ServiceSim shared by its source files.

#include "servicesim.h"
#include "simdata.h"
#include "simfront.h"
#include "simutil.h"

#include <httplib.h>
#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

class ServiceSim::Private
{
public:
    explicit Private(Options o) : options(std::move(o)) {}

    void handle(const httplib::Request& req, httplib::Response& res);
    void emitLine(const std::string& line);
    // The first fault for this request, removed when it fires once.
    std::optional<Fault> takeFault(const std::string& method, const std::string& path);
    // The endpoint's answer, or what the fault puts in its place.
    void answer(LoggedRequest& entry, httplib::Response& res, const Fault* fault);
    bool control(const httplib::Request& req, httplib::Response& res);

    // Endpoints, found by route(); each fills the answer and, where it checks
    // one, entry.signature.
    void route(LoggedRequest& e, httplib::Response& res);
    void accountSignIn(LoggedRequest& e, httplib::Response& res);
    void accountSignOut(LoggedRequest& e, httplib::Response& res);
    void accountUserInfo(LoggedRequest& e, httplib::Response& res);
    void avatar(LoggedRequest& e, httplib::Response& res);
    void authorize(LoggedRequest& e, httplib::Response& res);
    void qel2Check(LoggedRequest& e, httplib::Response& res);
    void empower(LoggedRequest& e, httplib::Response& res);
    void appSession(LoggedRequest& e, httplib::Response& res);
    void appInfo(LoggedRequest& e, httplib::Response& res);
    void templateLookup(LoggedRequest& e, httplib::Response& res);
    void previewPage(LoggedRequest& e, httplib::Response& res);
    void feedbackPage(LoggedRequest& e, httplib::Response& res);
    void appPage(LoggedRequest& e, httplib::Response& res);
    void indexPage(LoggedRequest& e, httplib::Response& res);
    void cdn(LoggedRequest& e, httplib::Response& res);
    void dataStore(LoggedRequest& e, httplib::Response& res);

    void htmlPage(const LoggedRequest& e, httplib::Response& res, const std::string& title);
    Json::Value userAnswer(const DemoUser& u) const;
    Json::Value packageItem(const simdata::AppPackage& pkg) const;
    // A built-in app, or one of the own packages' apps (their files not yet made).
    std::optional<simdata::App> findApp(const std::string& appId) const;
    // Adds the own packages' files as they are now; false with *error.
    bool addOwnPackages(simdata::App* app, std::string* error);
    // A package file under "/cdn/apps/"; empty when unknown.
    std::string packageFile(const std::string& name) const;
    bool checkOwnPackages(std::string* error) const;
    bool hasAppTicket(const LoggedRequest& e, const std::string& appId,
                      httplib::Response& res) const;

    SignatureCheck verifyQel2(const LoggedRequest& e, const std::string& content);
    SignatureCheck verifyOpenPlat(const LoggedRequest& e);

    // The data store's endpoints, after the checks they share.
    struct DataStoreCall;
    struct ValuesRequest;
    void dsIsLogin(const DataStoreCall& c, httplib::Response& res);
    void dsLogin(const DataStoreCall& c, httplib::Response& res);
    void dsFuncs(const DataStoreCall& c, httplib::Response& res);
    void dsSearch(const DataStoreCall& c, httplib::Response& res);
    void dsPrivileges(const DataStoreCall& c, httplib::Response& res);
    void dsValues(const DataStoreCall& c, httplib::Response& res);
    void dsValuesByTime(const DataStoreCall& c, httplib::Response& res);
    static bool readValuesRequest(const DataStoreCall& c, httplib::Response& res,
                                  ValuesRequest* out);
    // A reply {"code":..,"msg":..,"data":..}.
    static void dsReply(httplib::Response& res, int code, const std::string& msg,
                        const Json::Value& data = Json::Value());
    std::string dataStoreUserLocked(const LoggedRequest& e) const;

    std::string origin() const;
    Credentials credentials() const;

    Options options;
    std::unique_ptr<httplib::Server> server;
    std::unique_ptr<simfront::FrontDoor> front;
    std::thread thread;
    std::atomic<int> boundPort{0};
    std::atomic<bool> running{false};
    bool tls = false;
    std::string error;

    mutable std::mutex mutex;
    mutable std::condition_variable changed; // log grew, or stopping
    bool stopping = false;
    std::vector<LoggedRequest> log;
    std::vector<std::pair<int, Fault>> faults;
    int nextFaultId = 1;

    struct LoginCode {
        std::string sessionId;
        std::string userId;
        std::string appId;
        int64_t issuedAt;
    };
    struct AppTicket {
        std::string sessionId;
        std::string appId;
    };
    std::map<std::string, std::string> sessions;        // session id -> user id
    std::map<std::string, LoginCode> loginCodes;        // single use
    std::map<std::string, std::string> dataStoreLogins; // session id -> user id
    std::map<std::string, AppTicket> appTickets;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> grantTable;
    // The own packages' files, by their name under "/cdn/apps/": the latest of each.
    std::map<std::string, std::string> ownFiles;
};
