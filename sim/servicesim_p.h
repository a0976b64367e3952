#pragma once
// Internals of ServiceSim shared by its source files.

#include "servicesim.h"
#include "simfront.h"

#include <httplib.h>
#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace simutil
{

std::string lower(std::string s);
bool startsWith(const std::string& s, const std::string& prefix);
std::string trim(const std::string& s);
// Percent-decoding; false on a broken escape. '+' stays '+' (not a form body).
bool percentDecode(const std::string& in, std::string* out);
std::vector<std::pair<std::string, std::string>> splitQuery(const std::string& query);
// One cookie of a "Cookie" header ("a=1; b=2"); empty when absent.
std::string cookieValue(const std::string& header, const std::string& name);
std::string htmlEscape(const std::string& s);
std::string toJson(const Json::Value& v); // compact, UTF-8 as is
bool parseJson(const std::string& text, Json::Value* out);
// Query keys, cookie names and header names whose values a printed line never shows.
bool isSensitiveName(const std::string& name);
// A request target with the values of sensitive query items replaced.
std::string redactTarget(const std::string& target);

} // namespace simutil

class ServiceSim::Private
{
public:
    explicit Private(Options o) : options(std::move(o)) {}

    void handle(const httplib::Request& req, httplib::Response& res);
    void emitLine(const std::string& line);

    // Endpoints; each fills the answer and, where it checks one, entry.signature.
    void route(const httplib::Request& req, LoggedRequest& entry, httplib::Response& res);
    bool control(const httplib::Request& req, httplib::Response& res);
    void accountSignIn(const LoggedRequest& e, httplib::Response& res);
    void accountSignOut(const LoggedRequest& e, httplib::Response& res);
    void accountUserInfo(const LoggedRequest& e, httplib::Response& res);
    void authorize(LoggedRequest& e, httplib::Response& res);
    void qel2Check(LoggedRequest& e, httplib::Response& res);
    void empower(LoggedRequest& e, httplib::Response& res);
    void appSession(const LoggedRequest& e, httplib::Response& res);
    void appInfo(const LoggedRequest& e, httplib::Response& res);
    void templateLookup(const LoggedRequest& e, httplib::Response& res);
    void htmlPage(const LoggedRequest& e, httplib::Response& res, const std::string& title);
    void cdn(const LoggedRequest& e, httplib::Response& res);
    void avatar(const LoggedRequest& e, httplib::Response& res);
    void dataStore(const LoggedRequest& e, httplib::Response& res);

    SignatureCheck verifyQel2(const LoggedRequest& e, const std::string& content);
    SignatureCheck verifyOpenPlat(const LoggedRequest& e);

    // Data store helpers: a reply {"code":..,"msg":..,"data":..}.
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
};
