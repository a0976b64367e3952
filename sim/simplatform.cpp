// The cloud platform's authorize and the open platform: login codes, signature
// checks, grants, and the app session and information of the package chooser.

#include "servicesim_p.h"
#include "simcrypto.h"
#include "simdata.h"
#include "simownpackages.h"
#include "simreply.h"

#include <algorithm>
#include <ctime>
#include <set>

using namespace simutil;
using namespace simreply;

namespace
{

const std::vector<std::string>& knownScopes()
{
    static const std::vector<std::string> scopes = {"scope.userInfo", "scope.cloudDrive",
                                                    "scope.localFile"};
    return scopes;
}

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

void ServiceSim::Private::authorize(LoggedRequest& e, httplib::Response& res)
{
    // The plug-in signs the path with its query, exactly as it goes out.
    e.signature = verifyQel2(e, e.target);
    Json::Value out(Json::objectValue);
    if (!e.signature.ok) {
        out["result"] = 10;
        out["msg"] = "signature refused: " + e.signature.reason;
        jsonReply(res, out);
        return;
    }
    const std::string appId = e.queryValue("appid");
    const std::string scope = e.queryValue("scope");
    const std::vector<std::string> scopes = splitList(scope);
    if (e.queryValue("response_type") != "code" || appId.empty() ||
        std::find(scopes.begin(), scopes.end(), "get_user_info") == scopes.end()) {
        out["result"] = 12;
        out["msg"] = "expected response_type=code, an appid and the get_user_info scope";
        jsonReply(res, out);
        return;
    }
    const std::string code = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = sessions.find(sessionOf(e));
        if (it == sessions.end())
            return std::string();
        const std::string c = simcrypto::randomHex(12);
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
    out["result"] = e.signature.ok ? 0 : 10;
    out["msg"] = e.signature.ok ? "ok" : "signature refused: " + e.signature.reason;
    jsonReply(res, out);
}

// ---------------------------------------------------------------------------------------
// Open platform

void ServiceSim::Private::empower(LoggedRequest& e, httplib::Response& res)
{
    e.signature = verifyOpenPlat(e);
    if (!e.signature.ok) {
        platformError(res, 1001, "signature refused: " + e.signature.reason);
        return;
    }
    Json::Value in;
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
    const auto key = std::make_pair(userId, appId);
    if (e.method == "POST") {
        Json::Value out(Json::objectValue);
        out["status"] = 0;
        out["msg"] = "ok";
        out["power"] = Json::Value(Json::arrayValue);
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

void ServiceSim::Private::appSession(LoggedRequest& e, httplib::Response& res)
{
    const std::string appId = appIdOf(e);
    if (!findApp(appId)) {
        platformError(res, 1004, "unknown app");
        return;
    }
    const std::string sid = sessionOf(e);
    std::string ticket;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (sessions.count(sid)) {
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

namespace
{

// The digest /app/info lists for a full package: right, or wrong in the ways
// the plug-in must cope with.
std::string advertisedMd5(const simdata::AppPackage& pkg, const std::string& file)
{
    switch (pkg.md5) {
    case simdata::AppPackage::Md5::Right:
        return simcrypto::md5Hex(file);
    case simdata::AppPackage::Md5::Upper: {
        std::string upper = simcrypto::md5Hex(file);
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        return upper;
    }
    case simdata::AppPackage::Md5::Empty:
        return std::string();
    case simdata::AppPackage::Md5::Wrong:
        return simcrypto::md5Hex(file + "before it was damaged");
    }
    return std::string();
}

} // namespace

Json::Value ServiceSim::Private::packageItem(const simdata::AppPackage& pkg) const
{
    Json::Value item(Json::objectValue);
    item["status"] = pkg.status;
    item["jsver"] = pkg.jsver;
    item["appver"] = pkg.appver;
    item["proxyurl"] = pkg.proxyurl;
    if (!pkg.url.empty())
        item["url"] = origin() + pkg.url;
    if (!pkg.fullpkg.empty()) {
        item["fullpkg"] = origin() + "/cdn/apps/" + pkg.fullpkg;
        item["md5"] = advertisedMd5(pkg, packageFile(pkg.fullpkg));
    }
    return item;
}

bool ServiceSim::Private::hasAppTicket(const LoggedRequest& e, const std::string& appId,
                                       httplib::Response& res) const
{
    const std::string cookie = e.header("Cookie");
    const std::string sid = cookieValue(cookie, "qel_sid");
    const std::string ticket = cookieValue(cookie, "app_ticket");
    std::lock_guard<std::mutex> lock(mutex);
    if (!sessions.count(sid)) {
        platformError(res, 1003, "not signed in (no valid qel_sid cookie)");
        return false;
    }
    auto it = appTickets.find(ticket);
    if (it == appTickets.end() || it->second.sessionId != sid || it->second.appId != appId) {
        platformError(res, 1005, "no app ticket for this session; ask /app/session first");
        return false;
    }
    return true;
}

void ServiceSim::Private::appInfo(LoggedRequest& e, httplib::Response& res)
{
    const std::string appId = appIdOf(e);
    std::optional<simdata::App> app = findApp(appId);
    if (!app) {
        platformError(res, 1004, "unknown app");
        return;
    }
    if (!hasAppTicket(e, appId, res))
        return;
    std::string why;
    if (!addOwnPackages(&*app, &why)) {
        emitLine("servicesim: " + why);
        platformError(res, 1006, why);
        return;
    }
    Json::Value result(Json::objectValue);
    result["appid"] = app->appId;
    result["name"] = app->name;
    result["minjs"] = app->minjs;
    result["scrmode"] = app->scrmode;
    result["empower"] = app->empower;
    result["urls"] = Json::Value(Json::arrayValue);
    for (const simdata::AppPackage& pkg : app->packages)
        result["urls"].append(packageItem(pkg));
    Json::Value out(Json::objectValue);
    out["status"] = 0;
    out["msg"] = "ok";
    out["result"] = result;
    jsonReply(res, out);
}

// ---------------------------------------------------------------------------------------
// Packages of one's own

namespace
{

const char* const kOwnMinJs = "2.1";

std::string describe(const ServiceSim::OwnPackage& p)
{
    return "app package " + p.appId + " " + p.version + " (" + p.path + ")";
}

} // namespace

bool ServiceSim::Private::checkOwnPackages(std::string* error) const
{
    std::set<std::pair<std::string, std::string>> seen;
    for (const OwnPackage& p : options.ownPackages) {
        std::string why, zip;
        if (!simown::validId(p.appId))
            why = "the app id may hold only letters, digits, '.', '_' and '-'";
        else if (simdata::findApp(p.appId))
            why = "the app id is one of the simulator's own apps";
        else if (!simown::validVersion(p.version))
            why = "the version may hold only letters, digits, '.', '_' and '-'";
        else if (!seen.insert({p.appId, p.version}).second)
            why = "given twice";
        else
            simown::readPackage(p.path, &zip, &why);
        if (!why.empty()) {
            *error = describe(p) + ": " + why;
            return false;
        }
    }
    return true;
}

std::optional<simdata::App> ServiceSim::Private::findApp(const std::string& appId) const
{
    if (const simdata::App* app = simdata::findApp(appId))
        return *app;
    for (const OwnPackage& p : options.ownPackages)
        if (p.appId == appId)
            return simdata::App{appId, appId, kOwnMinJs, 0, 1, {}};
    return std::nullopt;
}

bool ServiceSim::Private::addOwnPackages(simdata::App* app, std::string* error)
{
    for (const OwnPackage& p : options.ownPackages) {
        if (p.appId != app->appId)
            continue;
        std::string zip;
        if (!simown::readPackage(p.path, &zip, error)) {
            *error = describe(p) + ": " + *error;
            return false;
        }
        // Named by its digest: a download gets the bytes its md5 was made of.
        const std::string folder = "own/" + p.appId + "/" + p.version + "/";
        const std::string name = folder + simcrypto::md5Hex(zip) + ".zip";
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto it = ownFiles.begin(); it != ownFiles.end();)
                it = startsWith(it->first, folder) && it->first != name ? ownFiles.erase(it)
                                                                        : std::next(it);
            ownFiles[name] = std::move(zip);
        }
        app->packages.push_back(
            {7, kOwnMinJs, p.version, "", name, simdata::AppPackage::Md5::Right, ""});
    }
    return true;
}

std::string ServiceSim::Private::packageFile(const std::string& name) const
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = ownFiles.find(name);
        if (it != ownFiles.end())
            return it->second;
    }
    return simdata::packageFile(name);
}
