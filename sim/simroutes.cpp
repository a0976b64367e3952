// The endpoints of the simulated services.

#include "servicesim_p.h"
#include "simcrypto.h"
#include "simdata.h"
#include "simfiles.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace simutil;

namespace
{

const char* const kJson = "application/json; charset=utf-8";
const char* const kHtml = "text/html; charset=utf-8";
// A login code must have been issued for this app id, and is_login must send it as app_id. Both
// checks compare against this one constant.
const char* const kDataStoreAppKey = "AK31415926BDFHJM";
// In seconds, measured against time(nullptr). The login step refuses a code when its age is
// greater than this, so a code 300 seconds old still passes and one of 301 seconds is refused.
const int64_t kLoginCodeLifetime = 300;

// The list is a function-local static returned by reference. The scope check in empower calls this
// function separately for begin() and end(), which works because both calls hand out the same
// vector; returning a copy would mix iterators of different vectors.
const std::vector<std::string>& knownScopes()
{
    static const std::vector<std::string> scopes = {"scope.userInfo", "scope.cloudDrive",
                                                    "scope.localFile"};
    return scopes;
}

// The HTTP status defaults to 200 because these services mostly report failure inside the body.
// The account endpoints are the callers that pass 400 or 401.
void jsonReply(httplib::Response& res, const Json::Value& v, int status = 200)
{
    res.status = status;
    res.set_content(toJson(v), kJson);
}

// Open-platform shape: {"status": n, "msg": ...}.
void platformError(httplib::Response& res, int status, const std::string& msg)
{
    Json::Value v(Json::objectValue);
    v["status"] = status;
    v["msg"] = msg;
    // The status number stays in the body and no HTTP status is passed on, so a refusal still
    // travels as HTTP 200. A client has to read the status field to notice it.
    jsonReply(res, v);
}

// Gives the session id that the cookie claims, with no lookup. Whether such a session exists is
// for the caller to find out in the sessions map, under the mutex.
std::string sessionOf(const ServiceSim::LoggedRequest& e)
{
    return cookieValue(e.header("Cookie"), "qel_sid");
}

// Accepts only a whole JSON number, kept exact up to 64 bits.
bool readUserId(const Json::Value& v, std::string* out)
{
    // Integral types only: a fraction or an exponent form is parsed as a real.
    if (v.type() == Json::uintValue) {
        *out = std::to_string(v.asUInt64());
        return true;
    }
    // The JSON parser may store a whole number as signed or unsigned, depending on its sign and
    // size, so both types have to be handled. For anything else, such as "10001" in quotes, 1.5 or
    // null, the function returns false and leaves *out untouched.
    if (v.type() == Json::intValue) {
        *out = std::to_string(v.asInt64());
        return true;
    }
    return false;
}

// Turns 20240205 and 2024-02-05 alike into 2024-02-05. The fixed width with the year first makes
// plain string comparison chronological, and the date-range query depends on that. Month and day
// are checked field by field, without regard to the length of the month. On false, *isoDate is
// left unchanged.
bool readDate(const std::string& text, std::string* isoDate)
{
    std::string digits;
    // The length is tested first, so indexes 4 and 7 exist when they are read.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-')
        digits = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
    else if (text.size() == 8)
        digits = text;
    else
        return false;
    // Has to come before the std::stoi calls, which throw on text that does not start with a
    // number. After this test the two-character slices are known to be digits.
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int month = std::stoi(digits.substr(4, 2)), day = std::stoi(digits.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    *isoDate = digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
    return true;
}

// Splits at commas, trims the parts and drops blank ones: "a, ,b," gives a and b. Text without a
// usable part gives an empty vector, which the data store reports as EMPTY_FUNCTION.
std::vector<std::string> splitList(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string part;
    while (std::getline(in, part, ','))
        if (!trim(part).empty())
            out.push_back(trim(part));
    return out;
}

} // namespace

// Picks the handler by path first and then by method, so a known path with a wrong method gets 405
// while an unknown path falls through to 404. The entry is passed as non-const because authorize,
// qel2Check and empower store the outcome of their signature check in e.signature.
void ServiceSim::Private::route(const httplib::Request& req, LoggedRequest& e,
                                httplib::Response& res)
{
    const std::string& p = e.path;
    const std::string& m = e.method;
    // On a method that is not listed this also fills in the 405 reply. A caller that gets false
    // must leave res alone and just skip its handler.
    auto only = [&](std::initializer_list<const char*> methods) {
        for (const char* allowed : methods)
            if (m == allowed)
                return true;
        res.status = 405;
        res.set_content("{\"error\":\"method not allowed\"}", kJson);
        return false;
    };

    if (p == "/account/v1/signin") {
        if (only({"POST"}))
            accountSignIn(e, res);
    } else if (p == "/account/v1/signout") {
        if (only({"POST"}))
            accountSignOut(e, res);
    } else if (p == "/account/v1/userinfo") {
        if (only({"GET"}))
            accountUserInfo(e, res);
    } else if (startsWith(p, "/avatars/")) {
        if (only({"GET"}))
            avatar(e, res);
    } else if (p == "/oauthapi/v2/authorize") {
        if (only({"GET", "POST"}))
            authorize(e, res);
    } else if (p == "/oauthapi/v2/qel2_check") {
        if (only({"GET", "POST", "PUT", "DELETE"}))
            qel2Check(e, res);
    } else if (p == "/app/empower") {
        if (only({"POST", "PUT", "DELETE"}))
            empower(e, res);
    } else if (p == "/app/session") {
        if (only({"GET", "POST"}))
            appSession(e, res);
    } else if (p == "/app/info") {
        if (only({"GET", "POST"}))
            appInfo(e, res);
    } else if (p == "/super_mb/v1/mb_id_by_script_id") {
        if (only({"GET"}))
            templateLookup(e, res);
    } else if (startsWith(p, "/preview/")) {
        // 9 is the length of "/preview/", so "/preview/42" leaves "42". An id that is empty or
        // holds a non-digit gets an HTML 404 page instead of the JSON one used at the end of the
        // chain.
        const std::string id = p.substr(9);
        if (!only({"GET"}))
            return;
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
            res.status = 404;
            res.set_content("<!DOCTYPE html><html><body><h1>Not found</h1></body></html>", kHtml);
            return;
        }
        htmlPage(e, res, "Template " + id);
    } else if (p == "/feedback/pc") {
        if (only({"GET"}))
            htmlPage(e, res, "Feedback");
    } else if (startsWith(p, "/apps/") && p.size() > 5 &&
               p.compare(p.size() - 5, 5, ".html") == 0) {
        // 6 is the length of "/apps/", so "/apps/demo/index.html" is titled "App page
        // demo/index.html".
        if (only({"GET"}))
            htmlPage(e, res, "App page " + p.substr(6));
    } else if (startsWith(p, "/cdn/")) {
        if (only({"GET"}))
            cdn(e, res);
    } else if (startsWith(p, "/user/v1/") || startsWith(p, "/data/v1/") ||
               startsWith(p, "/search/v1/") || startsWith(p, "/auth/v1/")) {
        // No method check here: which method is right depends on the exact path below these
        // prefixes, and dataStore decides that itself.
        dataStore(e, res);
    } else if (p == "/" || p == "/index.html") {
        htmlPage(e, res, "servicesim");
    } else {
        res.status = 404;
        res.set_content("{\"error\":\"not found\"}", kJson);
    }
    (void)req;
}

// ---------------------------------------------------------------------------------------
// Host sign-in (ours)

void ServiceSim::Private::accountSignIn(const LoggedRequest& e, httplib::Response& res)
{
    Json::Value in;
    Json::Value out(Json::objectValue);
    std::string userId;
    // The order of the tests matters. isObject() comes before the [] lookups, which JsonCpp
    // permits only on objects or null, and a missing member then reads as null and fails its type
    // test. A numeric user id is converted by readUserId right here, while a string id is copied
    // after the check.
    if (!parseJson(e.body, &in) || !in.isObject() ||
        !(in["userid"].isString() || readUserId(in["userid"], &userId)) ||
        !in["password"].isString()) {
        out["result"] = 2;
        out["msg"] = "expected {\"userid\":..., \"password\":...}";
        jsonReply(res, out, 400);
        return;
    }
    if (in["userid"].isString())
        userId = in["userid"].asString();
    const std::string password = in["password"].asString();
    for (const ServiceSim::DemoUser& u : ServiceSim::demoUsers()) {
        if (u.userId != userId || u.password != password)
            continue;
        const std::string sid = simcrypto::randomHex(16);
        {
            // The lock covers just the map insert; the reply is built after it is released.
            // Signing in adds a new session and leaves earlier sessions of the same user in place.
            std::lock_guard<std::mutex> lock(mutex);
            sessions[sid] = u.userId;
        }
        out["result"] = 0;
        out["session_id"] = sid;
        out["userid"] = u.userId;
        out["nickname"] = u.nickname;
        out["gender"] = u.gender;
        // The avatar in the user table is a path, so origin() is put in front to give the client
        // an absolute address.
        out["avatar"] = origin() + u.avatar;
        jsonReply(res, out);
        return;
    }
    // An unknown user id and a wrong password end here with the same answer.
    out["result"] = 1;
    out["msg"] = "wrong user id or password";
    jsonReply(res, out, 401);
}

void ServiceSim::Private::accountSignOut(const LoggedRequest& e, httplib::Response& res)
{
    std::string sid = sessionOf(e);
    Json::Value in;
    // The session id in the body is a fallback for clients that send no cookie. When a cookie is
    // present the body is not even parsed.
    if (sid.empty() && parseJson(e.body, &in) && in.isObject() && in["session_id"].isString())
        sid = in["session_id"].asString();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Erasing an absent key does nothing, so signing out twice, or without a session, still
        // answers result 0. App tickets stay in their map but stop working, since appInfo wants
        // their session alive. Login codes stay as well, and they are matched by user rather than
        // by session.
        sessions.erase(sid);
        dataStoreLogins.erase(sid);
    }
    Json::Value out(Json::objectValue);
    out["result"] = 0;
    jsonReply(res, out);
}

void ServiceSim::Private::accountUserInfo(const LoggedRequest& e, httplib::Response& res)
{
    // Stays empty when the cookie names no live session. The search through the users then finds
    // no match and the request ends in the 401 reply. Copying the id out lets the lock go before
    // the reply is built.
    std::string user;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = sessions.find(sessionOf(e));
        if (it != sessions.end())
            user = it->second;
    }
    Json::Value out(Json::objectValue);
    for (const ServiceSim::DemoUser& u : ServiceSim::demoUsers()) {
        if (u.userId == user) {
            out["result"] = 0;
            out["userid"] = u.userId;
            out["nickname"] = u.nickname;
            out["gender"] = u.gender;
            out["avatar"] = origin() + u.avatar;
            jsonReply(res, out);
            return;
        }
    }
    out["result"] = 1;
    out["msg"] = "not signed in";
    jsonReply(res, out, 401);
}

void ServiceSim::Private::avatar(const LoggedRequest& e, httplib::Response& res)
{
    // 9 is the length of "/avatars/". The rest must equal a user id plus ".png" exactly, so a
    // longer path cannot match by its prefix.
    const std::string name = e.path.substr(9);
    for (const ServiceSim::DemoUser& u : ServiceSim::demoUsers()) {
        if (name == u.userId + ".png") {
            // The picture is generated for the request, not read from disk. The last colour serves
            // every user other than the two named here.
            const uint32_t colour = u.userId == "10001"   ? 0x417ff9
                                    : u.userId == "10002" ? 0x2fb67a
                                                          : 0xe8833a;
            res.set_content(simfiles::makePng(64, colour), "image/png");
            return;
        }
    }
    res.status = 404;
    res.set_content("not found", "text/plain");
}

// ---------------------------------------------------------------------------------------
// Cloud-platform authorize

void ServiceSim::Private::authorize(LoggedRequest& e, httplib::Response& res)
{
    // The plug-in signs the path with its query, exactly as it goes out.
    e.signature = verifyQel2(e, e.target);
    Json::Value out(Json::objectValue);
    // The checks run in the order signature (10), parameters (12), session (11), and the first
    // failure decides the result. A request with a bad signature and no cookie is therefore
    // reported as 10.
    if (!e.signature.ok) {
        out["result"] = 10;
        out["msg"] = "signature refused: " + e.signature.reason;
        jsonReply(res, out);
        return;
    }
    const std::string appId = e.queryValue("appid");
    const std::string scope = e.queryValue("scope");
    // The scope parameter is a comma-separated list, so "get_user_info,other" is accepted, while a
    // name that merely contains get_user_info is not.
    const std::vector<std::string> scopes = splitList(scope);
    if (e.queryValue("response_type") != "code" || appId.empty() ||
        std::find(scopes.begin(), scopes.end(), "get_user_info") == scopes.end()) {
        out["result"] = 12;
        out["msg"] = "expected response_type=code, an appid and the get_user_info scope";
        jsonReply(res, out);
        return;
    }
    // The session lookup and the storing of the code happen under one lock, so a sign-out cannot
    // slip in between. An empty string stands for no session, which lets the refusal be written
    // after the lock is released.
    const std::string code = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = sessions.find(sessionOf(e));
        if (it == sessions.end())
            return std::string();
        const std::string c = simcrypto::randomHex(12);
        // The code remembers who asked, for which app and when. The data-store login later
        // compares the user and the app and works out the age from the time.
        loginCodes[c] = {it->first, it->second, appId, static_cast<int64_t>(time(nullptr))};
        return c;
    }();
    if (code.empty()) {
        out["result"] = 11;
        out["msg"] = "not signed in (no valid qel_sid cookie)";
        jsonReply(res, out);
        return;
    }
    out["result"] = 0;
    out["code"] = code;
    jsonReply(res, out);
}

void ServiceSim::Private::qel2Check(LoggedRequest& e, httplib::Response& res)
{
    // For signatures over arbitrary content: the content is the request body.
    e.signature = verifyQel2(e, e.body);
    Json::Value out(Json::objectValue);
    // A refused signature is still a normal HTTP 200 reply, with the same result 10 that authorize
    // uses.
    out["result"] = e.signature.ok ? 0 : 10;
    out["msg"] = e.signature.ok ? "ok" : "signature refused: " + e.signature.reason;
    jsonReply(res, out);
}

// ---------------------------------------------------------------------------------------
// Open platform

void ServiceSim::Private::empower(LoggedRequest& e, httplib::Response& res)
{
    // The signature is settled before the body is parsed, so a refused request gets 1001 whatever
    // its body holds.
    e.signature = verifyOpenPlat(e);
    if (!e.signature.ok) {
        platformError(res, 1001, "signature refused: " + e.signature.reason);
        return;
    }
    Json::Value in;
    // An empty body is read as {}, so the caller is told that appid is missing instead of that the
    // JSON is bad.
    if (!parseJson(e.body.empty() ? "{}" : e.body, &in) || !in.isObject()) {
        platformError(res, 1002, "the body is not a JSON object");
        return;
    }
    std::string userId;
    if (!in["appid"].isString() || in["appid"].asString().empty()) {
        platformError(res, 1002, "appid missing");
        return;
    }
    if (!readUserId(in["userid"], &userId)) {
        platformError(res, 1002, "userid must be a whole JSON number");
        return;
    }
    const std::string appId = in["appid"].asString();
    // Grants are kept per pair of user and app. The same user can hold different scopes in two
    // apps.
    const auto key = std::make_pair(userId, appId);
    // POST reads the grants, PUT adds to them and DELETE removes from them. Reading returns before
    // the power field is looked at, so a POST does not need to send it.
    if (e.method == "POST") {
        Json::Value out(Json::objectValue);
        out["status"] = 0;
        out["msg"] = "ok";
        out["power"] = Json::Value(Json::arrayValue);
        // Reading needs the lock too, and not just against concurrent writers: grantTable[key]
        // creates an empty entry when the pair has none yet, so this branch can change the map
        // itself.
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& s : grantTable[key])
            out["power"].append(s);
        jsonReply(res, out);
        return;
    }
    const Json::Value& power = in["power"];
    if (!power.isArray() || power.empty()) {
        platformError(res, 1002, "power must be a non-empty array of scopes");
        return;
    }
    // The whole list is checked before the table is touched. With one unknown scope among three
    // nothing is changed, rather than a part of the request taking effect.
    for (const Json::Value& s : power) {
        if (!s.isString() || std::find(knownScopes().begin(), knownScopes().end(), s.asString()) ==
                                 knownScopes().end()) {
            platformError(res, 1003, "unknown scope");
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string>& granted = grantTable[key];
        for (const Json::Value& s : power) {
            // The search is repeated for each scope because push_back and erase invalidate
            // iterators into the vector. Adding a scope already held or removing one that is
            // absent changes nothing and still reports ok, so a PUT naming scope.userInfo twice
            // stores it once.
            const auto it = std::find(granted.begin(), granted.end(), s.asString());
            if (e.method == "PUT" && it == granted.end())
                granted.push_back(s.asString());
            else if (e.method == "DELETE" && it != granted.end())
                granted.erase(it);
        }
    }
    Json::Value out(Json::objectValue);
    out["status"] = 0;
    out["msg"] = "ok";
    jsonReply(res, out);
}

namespace
{

// The query takes precedence over the body. An appid that is present in the query but blank is
// returned as it is, without a look at the body. With no appid in either place the result is an
// empty string, which the callers pass on to findApp.
std::string appIdOf(const ServiceSim::LoggedRequest& e)
{
    if (e.hasQueryItem("appid"))
        return e.queryValue("appid");
    Json::Value in;
    if (parseJson(e.body, &in) && in.isObject() && in["appid"].isString())
        return in["appid"].asString();
    return std::string();
}

} // namespace

void ServiceSim::Private::appSession(const LoggedRequest& e, httplib::Response& res)
{
    const std::string appId = appIdOf(e);
    if (!simdata::findApp(appId)) {
        platformError(res, 1004, "unknown app");
        return;
    }
    const std::string sid = sessionOf(e);
    std::string ticket;
    {
        // Checking the session and storing the ticket under one lock ties the ticket to a session
        // that is alive at that moment.
        std::lock_guard<std::mutex> lock(mutex);
        if (sessions.count(sid)) {
            // A ticket belongs to one session and one app, and appInfo compares both. Its cookie
            // has the path /app, so a client sends it to /app/info but not to the other services.
            // Asking again adds another ticket and leaves earlier ones in the map.
            ticket = simcrypto::randomHex(12);
            appTickets[ticket] = {sid, appId};
        }
    }
    if (ticket.empty()) {
        platformError(res, 1003, "not signed in (no valid qel_sid cookie)");
        return;
    }
    // One app spells the header in lower case, as some servers do.
    res.set_header(appId == "app_lowercookie" ? "set-cookie" : "Set-Cookie",
                   "app_ticket=" + ticket + "; Path=/app; HttpOnly");
    Json::Value out(Json::objectValue);
    out["status"] = 0;
    out["msg"] = "ok";
    jsonReply(res, out);
}

void ServiceSim::Private::appInfo(const LoggedRequest& e, httplib::Response& res)
{
    const std::string appId = appIdOf(e);
    const simdata::App* app = simdata::findApp(appId);
    if (!app) {
        platformError(res, 1004, "unknown app");
        return;
    }
    const std::string cookie = e.header("Cookie");
    const std::string sid = cookieValue(cookie, "qel_sid");
    const std::string ticket = cookieValue(cookie, "app_ticket");
    {
        // Held over both checks, so the session and its ticket are judged in the same state. The
        // refusals are written with the lock still held, which works because platformError does
        // not take it.
        std::lock_guard<std::mutex> lock(mutex);
        if (!sessions.count(sid)) {
            platformError(res, 1003, "not signed in (no valid qel_sid cookie)");
            return;
        }
        auto it = appTickets.find(ticket);
        // The end test has to come first, before the iterator is read. A ticket fetched for one
        // app does not open another, and a ticket from an earlier session fails even for the same
        // user.
        if (it == appTickets.end() || it->second.sessionId != sid || it->second.appId != appId) {
            platformError(res, 1005, "no app ticket for this session; ask /app/session first");
            return;
        }
    }
    Json::Value result(Json::objectValue);
    result["appid"] = app->appId;
    result["name"] = app->name;
    result["minjs"] = app->minjs;
    result["scrmode"] = app->scrmode;
    result["empower"] = app->empower;
    result["urls"] = Json::Value(Json::arrayValue);
    for (const simdata::AppPackage& pkg : app->packages) {
        Json::Value item(Json::objectValue);
        item["status"] = pkg.status;
        item["jsver"] = pkg.jsver;
        item["appver"] = pkg.appver;
        item["proxyurl"] = pkg.proxyurl;
        // A package without a url or a fullpkg leaves the key out altogether, rather than sending
        // an empty string.
        if (!pkg.url.empty())
            item["url"] = origin() + pkg.url;
        if (!pkg.fullpkg.empty()) {
            // The cdn handler strips this prefix and asks packageFile for the same name, so the
            // digest below is computed from the content that the download delivers. The two places
            // must keep the same path layout.
            item["fullpkg"] = origin() + "/cdn/apps/" + pkg.fullpkg;
            const std::string& file = simdata::packageFile(pkg.fullpkg);
            // Right and Upper give the true digest, the latter in capitals. Wrong hashes the file
            // with extra text added, which yields a well-formed digest that does not fit the
            // download. There is no default branch, so a new kind added to the enum would produce
            // an item without an md5 key until it is handled here.
            switch (pkg.md5) {
            case simdata::AppPackage::Md5::Right:
                item["md5"] = simcrypto::md5Hex(file);
                break;
            case simdata::AppPackage::Md5::Upper: {
                std::string upper = simcrypto::md5Hex(file);
                std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
                item["md5"] = upper;
                break;
            }
            case simdata::AppPackage::Md5::Empty:
                item["md5"] = "";
                break;
            case simdata::AppPackage::Md5::Wrong:
                item["md5"] = simcrypto::md5Hex(file + "before it was damaged");
                break;
            }
        }
        result["urls"].append(item);
    }
    Json::Value out(Json::objectValue);
    out["status"] = 0;
    out["msg"] = "ok";
    out["result"] = result;
    jsonReply(res, out);
}

// ---------------------------------------------------------------------------------------
// Template service, store, feedback site, CDN

void ServiceSim::Private::templateLookup(const LoggedRequest& e, httplib::Response& res)
{
    Json::Value out;
    // rmsp must have a value, while script_id merely has to be present; a blank one goes on to the
    // lookup in simdata. Both outcomes are sent with HTTP 200.
    if (e.queryValue("rmsp").empty() || !e.hasQueryItem("script_id")) {
        out = Json::Value(Json::objectValue);
        out["result"] = "error";
        out["msg"] = "rmsp and script_id are required";
        out["data"] = 0;
    } else {
        out = simdata::templateLookup(e.queryValue("script_id"));
    }
    jsonReply(res, out);
}

void ServiceSim::Private::htmlPage(const LoggedRequest& e, httplib::Response& res,
                                   const std::string& title)
{
    // Title and path can contain text from the request, so they pass through htmlEscape before
    // they enter the page. Without it a "<" in the path would be read as markup.
    std::string html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
        "</title>\n<style>body{font-family:sans-serif;margin:24px}"
        "td,th{border:1px solid #ccc;padding:4px 8px;text-align:left}"
        "table{border-collapse:collapse}</style></head>\n<body><h1>" +
        htmlEscape(title) + "</h1>\n<p>Path: <code id=\"path\">" + htmlEscape(e.path) +
        "</code></p>\n<table id=\"query\"><tr><th>key</th>"
        "<th>value</th></tr>\n";
    // The query pairs are echoed one row at a time, which shows what the client really sent. Keys
    // need the escaping as much as values do.
    for (const auto& item : splitQuery(e.query))
        html += "<tr><td>" + htmlEscape(item.first) + "</td><td>" + htmlEscape(item.second) +
                "</td></tr>\n";
    html += "</table>\n</body></html>\n";
    res.set_content(html, kHtml);
}

void ServiceSim::Private::cdn(const LoggedRequest& e, httplib::Response& res)
{
    const std::string rel = e.path.substr(5);
    if (startsWith(rel, "apps/")) {
        // Cuts "apps/" and looks the name up among the built-in packages. An empty result counts
        // as not found, and the request then goes on to the data directory, where an apps folder
        // may supply the file.
        const std::string& file = simdata::packageFile(rel.substr(5));
        if (!file.empty()) {
            res.set_content(file, "application/zip");
            return;
        }
    }
    // Files of --data DIR; nothing outside it.
    const bool climbs = rel.empty() || rel[0] == '/' || rel.find('\\') != std::string::npos ||
                        ("/" + rel + "/").find("/../") != std::string::npos;
    // The name was wrapped in slashes before the search for "/../", so a ".." component is found
    // at the start, in the middle or at the end: "../x" and "a/.." are refused, while "a..b"
    // passes. Without a data directory this step is skipped and the answer is 404.
    if (!options.dataDir.empty() && !climbs) {
        const std::string path = options.dataDir + "/" + rel;
        struct stat st;
        // A directory also exists for stat, so the test for a regular file is what turns
        // "/cdn/sub" into a 404 when sub is a folder.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream data;
            // Reads the whole file into memory, in binary mode so that no bytes are translated.
            // For an empty file this insertion sets the fail bit of the output stream, which does
            // no harm because data.str() is then simply empty.
            data << in.rdbuf();
            res.set_content(data.str(), "application/octet-stream");
            return;
        }
    }
    res.status = 404;
    res.set_content("not found", "text/plain");
}

// ---------------------------------------------------------------------------------------
// Financial data store

void ServiceSim::Private::dsReply(httplib::Response& res, int code, const std::string& msg,
                                  const Json::Value& data)
{
    // The code goes into the body and HTTP stays at 200. In dataStore, 5 marks a missing parameter
    // and 6 a bad value; refusals are sent without a data argument.
    Json::Value v(Json::objectValue);
    v["code"] = code;
    v["msg"] = msg;
    v["data"] = data;
    jsonReply(res, v);
}

// The caller must already hold the mutex. It is a plain std::mutex, so locking it again here would
// block the thread on itself. A data-store login counts while its host session still exists;
// otherwise the result is an empty string, which callers read as not logged in.
std::string ServiceSim::Private::dataStoreUserLocked(const LoggedRequest& e) const
{
    auto it = dataStoreLogins.find(sessionOf(e));
    if (it == dataStoreLogins.end() || !sessions.count(it->first))
        return std::string();
    return it->second;
}

// Works in stages, each of which may answer and return: path and method, body format, common
// parameters, then the endpoint itself. Login state, login, function list and search come before
// the login check; the privilege list and the function values come after it. A new endpoint has to
// be placed on the right side of that check.
void ServiceSim::Private::dataStore(const LoggedRequest& e, httplib::Response& res)
{
    const std::string& p = e.path;
    const bool isGet = p == "/data/v1/qel_funcs" || p == "/auth/v1/user_privilege_info";
    const bool isPost = p == "/user/v1/is_login" || p == "/user/v1/login" ||
                        p == "/search/v1/qel_search" || p == "/auth/v1/qel_notime_data_auth" ||
                        p == "/auth/v1/qel_time_data_auth";
    if (!isGet && !isPost) {
        res.status = 404;
        res.set_content("{\"error\":\"not found\"}", kJson);
        return;
    }
    // Exactly one of the two flags is set by now, so a false isGet means POST.
    if (e.method != (isGet ? "GET" : "POST")) {
        res.status = 405;
        res.set_content("{\"error\":\"method not allowed\"}", kJson);
        return;
    }
    // Common parameters: in the query for GET, in the JSON body for POST.
    Json::Value in(Json::objectValue);
    // Values from the query become JSON strings. From here on both methods are read through the
    // same object, with the same tests for a string.
    if (isGet) {
        for (const auto& item : splitQuery(e.query))
            in[item.first] = item.second;
    } else {
        // Lower-casing and comparing just the start lets "Application/JSON; charset=utf-8"
        // through.
        if (!startsWith(lower(e.header("Content-Type")), "application/json")) {
            res.status = 415;
            res.set_content("{\"error\":\"expected a JSON body\"}", kJson);
            return;
        }
        if (!parseJson(e.body, &in) || !in.isObject()) {
            res.status = 400;
            res.set_content("{\"error\":\"the body is not a JSON object\"}", kJson);
            return;
        }
    }
    // A missing key gives 5, a key with the wrong type or an empty string gives 6. The keys are
    // tested in this order, so the first bad one is the one named. isMember is used because [] on
    // a non-const object would insert the missing key as null.
    for (const char* key : {"platform", "source", "version"}) {
        if (!in.isMember(key))
            return dsReply(res, 5, std::string("LOST_PARAM_NAME: ") + key);
        if (!in[key].isString() || in[key].asString().empty())
            return dsReply(res, 6, std::string("INVALID_PARAM_VALUE: ") + key);
    }
    if (in["platform"].asString() != "pc" || in["source"].asString() != "zivivad")
        return dsReply(res, 6, "INVALID_PARAM_VALUE: platform or source");
    // A value that is present but not a string also returns false, so callers report it as
    // missing. An empty string counts as success, and an endpoint that needs content must test for
    // that itself, as the login does with machine_code.
    auto text = [&in](const char* key, std::string* out) {
        if (!in.isMember(key) || !in[key].isString())
            return false;
        *out = in[key].asString();
        return true;
    };
    const std::string sid = sessionOf(e);

    if (p == "/user/v1/is_login") {
        std::string appKey;
        if (!text("app_id", &appKey))
            return dsReply(res, 5, "LOST_PARAM_NAME: app_id");
        if (appKey != kDataStoreAppKey)
            return dsReply(res, 6, "INVALID_PARAM_VALUE: app_id");
        // Not being logged in is a regular answer here: code 0 with is_login false and an empty
        // user_id.
        std::string user;
        {
            std::lock_guard<std::mutex> lock(mutex);
            user = dataStoreUserLocked(e);
        }
        Json::Value data(Json::objectValue);
        data["is_login"] = !user.empty();
        data["user_id"] = user;
        return dsReply(res, 0, "success", data);
    }

    if (p == "/user/v1/login") {
        std::string code, machine;
        if (!text("login_code", &code))
            return dsReply(res, 5, "LOST_PARAM_NAME: login_code");
        if (!text("machine_code", &machine))
            return dsReply(res, 5, "LOST_PARAM_NAME: machine_code");
        if (machine.empty())
            return dsReply(res, 6, "INVALID_PARAM_VALUE: machine_code");
        // The reason is collected under the lock and sent after its release. The checks form one
        // chain, so the first that fails gives the message, and the code's record is read only
        // after it is known to exist.
        std::string user, failure;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto session = sessions.find(sid);
            auto it = loginCodes.find(code);
            if (session == sessions.end())
                failure = "not signed in (no valid qel_sid cookie)";
            else if (code.empty() || it == loginCodes.end())
                failure = "unknown or used login code";
            else if (time(nullptr) - it->second.issuedAt > kLoginCodeLifetime)
                failure = "login code expired";
            else if (it->second.userId != session->second)
                failure = "login code belongs to another account";
            else if (it->second.appId != kDataStoreAppKey)
                failure = "login code was issued for another app";
            // Has to follow the chain, which still reads the record through this iterator. The
            // session iterator belongs to another map and stays valid. A known code is used up
            // even when the request came without a session.
            if (it != loginCodes.end())
                loginCodes.erase(it); // single use, also when refused
            if (failure.empty()) {
                user = session->second;
                // The login is filed under the session id, so two sessions of one user log in
                // separately, and signing out of one leaves the other logged in.
                dataStoreLogins[sid] = user;
            }
        }
        if (!failure.empty())
            return dsReply(res, 1001, failure);
        Json::Value data(Json::objectValue);
        data["user_id"] = user;
        data["expires_in"] = 7200;
        for (const ServiceSim::DemoUser& u : ServiceSim::demoUsers())
            if (u.userId == user)
                data["nickname"] = u.nickname;
        return dsReply(res, 0, "success", data);
    }

    if (p == "/data/v1/qel_funcs") {
        const std::string name = lower(e.hasQueryItem("name") ? e.queryValue("name") : "");
        Json::Value list(Json::arrayValue);
        for (const simdata::DataFunc& f : simdata::functions()) {
            // The filter is a case-blind substring match on either the name or the title. Without
            // a filter the full list is returned.
            if (!name.empty() && lower(f.name).find(name) == std::string::npos &&
                lower(f.title).find(name) == std::string::npos)
                continue;
            Json::Value item(Json::objectValue);
            item["name"] = f.name;
            item["title"] = f.title;
            item["time_series"] = f.timeSeries;
            item["pid"] = f.privilege;
            item["unit"] = f.unit;
            item["entity_types"] = Json::Value(Json::arrayValue);
            for (const char* t : {"stock", "index", "fund", "bond"})
                item["entity_types"].append(t);
            list.append(item);
        }
        Json::Value data(Json::objectValue);
        data["total"] = list.size();
        data["funcs"] = list;
        return dsReply(res, 0, "success", data);
    }

    if (p == "/search/v1/qel_search") {
        std::string rawKeyword, keyword, type;
        if (!text("keyword", &rawKeyword))
            return dsReply(res, 5, "LOST_PARAM_NAME: keyword");
        // The keyword arrives percent-encoded even inside the JSON body, so "%41" searches for
        // "A". Text that cannot be decoded is refused.
        if (!percentDecode(rawKeyword, &keyword))
            return dsReply(res, 6, "INVALID_PARAM_VALUE: keyword");
        if (!text("search_type", &type))
            return dsReply(res, 5, "LOST_PARAM_NAME: search_type");
        if (!type.empty() && type != "all" && type != "stock" && type != "index" &&
            type != "fund" && type != "bond")
            return dsReply(res, 6, "INVALID_PARAM_VALUE: search_type");
        for (const char* key : {"page_no", "page_size"}) {
            if (!in.isMember(key))
                return dsReply(res, 5, std::string("LOST_PARAM_NAME: ") + key);
            // JsonCpp's isInt() is also true for a real such as 2.0, so the stored type is checked
            // as well. isInt() then makes sure that the number fits an int, because asInt() throws
            // on one like 3000000000.
            if ((in[key].type() != Json::intValue && in[key].type() != Json::uintValue) ||
                !in[key].isInt())
                return dsReply(res, 6, std::string("INVALID_PARAM_VALUE: ") + key);
        }
        const int pageNo = in["page_no"].asInt(), pageSize = in["page_size"].asInt();
        if (pageNo < 1 || pageSize < 1 || pageSize > 200)
            return dsReply(res, 6, "INVALID_PARAM_VALUE: page_no or page_size");
        const std::string needle = lower(keyword);
        std::vector<const simdata::Security*> hits;
        for (const simdata::Security& s : simdata::securities()) {
            if (!type.empty() && type != "all" && s.type != type)
                continue;
            // Codes are compared without regard to case, names exactly as typed. An empty keyword
            // matches every security of the chosen type.
            if (needle.empty() || lower(s.code).find(needle) != std::string::npos ||
                s.name.find(keyword) != std::string::npos)
                hits.push_back(&s);
        }
        Json::Value items(Json::arrayValue);
        // Multiplied as size_t because the product can exceed an int when page_no is large. Page 3
        // with 20 per page starts at index 40 and ends at 59. A page past the end gives an empty
        // items list with the total unchanged.
        const size_t first = static_cast<size_t>(pageNo - 1) * static_cast<size_t>(pageSize);
        for (size_t i = first; i < hits.size() && i < first + static_cast<size_t>(pageSize); ++i) {
            Json::Value item(Json::objectValue);
            item["wind_code"] = hits[i]->code;
            item["name"] = hits[i]->name;
            item["entity_type"] = hits[i]->type;
            // The last two characters of the code name the exchange: a code such as 600000.SH
            // gives SH. The code must have at least two characters, or the subtraction wraps round
            // and substr throws.
            item["exchange"] = hits[i]->code.substr(hits[i]->code.size() - 2);
            items.append(item);
        }
        Json::Value data(Json::objectValue);
        // Counts the hits on all pages, not just those sent. The cast picks one JsonCpp integer
        // type, since size_t alone can be ambiguous between its constructors on some platforms.
        data["total"] = static_cast<Json::UInt64>(hits.size());
        data["page_no"] = pageNo;
        data["page_size"] = pageSize;
        data["items"] = items;
        return dsReply(res, 0, "success", data);
    }

    // The rest reads the user's data: a data-store login is needed.
    std::string user;
    {
        std::lock_guard<std::mutex> lock(mutex);
        user = dataStoreUserLocked(e);
    }
    if (user.empty())
        return dsReply(res, 401, "not logged in to the data store");
    const std::vector<std::string> held = simdata::privilegesOf(user);

    if (p == "/auth/v1/user_privilege_info") {
        if (!in.isMember("pid"))
            return dsReply(res, 5, "LOST_PARAM_NAME: pid");
        const std::string pid = in["pid"].asString();
        Json::Value list(Json::arrayValue);
        // An empty pid asks for the privileges the user holds, so it counts as known even when the
        // list ends up empty. A named pid is listed whether held or not: if not, granted is false
        // and expire_date is blank. A name that matches no product is refused with 6 after the
        // loop.
        bool known = pid.empty();
        for (const simdata::Privilege& pr : simdata::privilegeProducts()) {
            if (!pid.empty() && pr.pid != pid)
                continue;
            known = true;
            const bool granted = std::find(held.begin(), held.end(), pr.pid) != held.end();
            if (pid.empty() && !granted)
                continue;
            Json::Value item(Json::objectValue);
            item["pid"] = pr.pid;
            item["name"] = pr.name;
            item["level"] = pr.level;
            item["granted"] = granted;
            item["expire_date"] = granted ? pr.expireDate : "";
            item["funcs"] = Json::Value(Json::arrayValue);
            for (const simdata::DataFunc& f : simdata::functions())
                if (f.privilege == pr.pid)
                    item["funcs"].append(f.name);
            list.append(item);
        }
        if (!known)
            return dsReply(res, 6, "INVALID_PARAM_VALUE: pid");
        Json::Value data(Json::objectValue);
        data["user_id"] = user;
        data["privileges"] = list;
        return dsReply(res, 0, "success", data);
    }

    // Function values, latest or by date range.
    std::string entity, code, funcText;
    if (!text("entity_type", &entity))
        return dsReply(res, 5, "LOST_PARAM_NAME: entity_type");
    if (!text("wind_code", &code))
        return dsReply(res, 5, "LOST_PARAM_NAME: wind_code");
    if (!text("funcs", &funcText))
        return dsReply(res, 5, "LOST_PARAM_NAME: funcs");
    const simdata::Security* security = simdata::findSecurity(code);
    // The request has to state the right type for the code. Asking for a stock code as a fund is
    // refused like an unknown code.
    if (!security || security->type != entity)
        return dsReply(res, 6, "INVALID_PARAM_VALUE: wind_code or entity_type");
    const std::vector<std::string> names = splitList(funcText);
    if (names.empty())
        return dsReply(res, 2, "EMPTY_FUNCTION");
    std::vector<const simdata::DataFunc*> funcs;
    // The request is all or nothing: the first unknown or unlicensed function ends it before a
    // value is computed. Existence is tested first because the privilege is read from the function
    // found.
    for (const std::string& n : names) {
        const simdata::DataFunc* f = simdata::findFunction(n);
        if (!f)
            return dsReply(res, 3, "FUNCTION_NOT_EXSIT: " + n);
        if (std::find(held.begin(), held.end(), f->privilege) == held.end())
            return dsReply(res, 403, "no privilege for " + n + " (needs " + f->privilege + ")");
        funcs.push_back(f);
    }
    Json::Value data(Json::objectValue);
    data["wind_code"] = security->code;
    data["entity_type"] = security->type;
    data["funcs"] = Json::Value(Json::arrayValue);
    // Repeats the names as the request gave them, duplicates included. The values further down are
    // keyed by f->name, so a function asked for twice appears there once.
    for (const std::string& n : names)
        data["funcs"].append(n);
    const std::vector<std::string>& days = simdata::tradingDays();

    if (p == "/auth/v1/qel_notime_data_auth") {
        // This index must be valid for tradingDays, as it picks the date shown and is also passed
        // to valueOf. Both therefore refer to the same day.
        const int last = simdata::latestDayIndex();
        data["trade_date"] = days[static_cast<size_t>(last)];
        Json::Value values(Json::objectValue);
        for (const simdata::DataFunc* f : funcs)
            values[f->name] = simdata::valueOf(*security, *f, last);
        data["values"] = values;
        return dsReply(res, 0, "success", data);
    }

    std::string startText, endText, start, end;
    if (!text("start_date", &startText))
        return dsReply(res, 5, "LOST_PARAM_NAME: start_date");
    if (!text("end_date", &endText))
        return dsReply(res, 5, "LOST_PARAM_NAME: end_date");
    // Both texts are brought to one format before they are compared. Raw, "20240105" would sort
    // after "2024-12-31", because '0' comes after '-' in the fifth place. The || order makes sure
    // that the comparison runs only once both conversions have succeeded.
    if (!readDate(startText, &start) || !readDate(endText, &end) || start > end)
        return dsReply(res, 6, "INVALID_PARAM_VALUE: start_date or end_date");
    data["start_date"] = start;
    data["end_date"] = end;
    Json::Value rows(Json::arrayValue);
    for (size_t i = 0; i < days.size(); ++i) {
        // Both ends are included, so equal start and end dates give at most that one day. A range
        // without a trading day is still a success, with an empty rows list.
        if (days[i] < start || days[i] > end)
            continue;
        Json::Value row(Json::objectValue);
        row["date"] = days[i];
        // Each function becomes a column in the row next to date, and the day's index, not its
        // text, selects the value.
        for (const simdata::DataFunc* f : funcs)
            row[f->name] = simdata::valueOf(*security, *f, static_cast<int>(i));
        rows.append(row);
    }
    data["rows"] = rows;
    return dsReply(res, 0, "success", data);
}
