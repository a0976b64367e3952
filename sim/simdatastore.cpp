// The financial data store: seven endpoints behind one table. Every request
// first passes the common checks (method, body, platform, source, version) and,
// for the user's data, the session's data-store login; then its own handler
// answers.

#include "servicesim_p.h"
#include "simdata.h"
#include "simreply.h"

#include <algorithm>
#include <ctime>

using namespace simutil;
using namespace simreply;

namespace
{

// dsIsLogin accepts only this app_id, and dsLogin only codes that were issued for it.
const char* const kDataStoreAppKey = "AK31415926BDFHJM";
// In seconds. The test in dsLogin is "greater than", so a code exactly 300 seconds old still works
// and one of 301 does not.
const int64_t kLoginCodeLifetime = 300;

// Takes "2025-03-05" or "20250305" and returns the dashed form for both, so the result can be
// compared as a string with tradingDays. The output is written only on success.
bool readDate(const std::string& text, std::string* isoDate)
{
    std::string digits;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-')
        digits = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
    else if (text.size() == 8)
        digits = text;
    else
        return false;
    // Both accepted shapes leave eight characters, and this check makes sure they are digits, so
    // the stoi calls below cannot throw.
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // The day is checked against 31 whatever the month, so "20250231" passes. As a range limit it
    // simply sorts after the last day of February and before 1 March.
    const int month = std::stoi(digits.substr(4, 2)), day = std::stoi(digits.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    *isoDate = digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
    return true;
}

using Private = ServiceSim::Private;

// One row of the routing table. dataStore calls the handler through the member pointer after the
// common checks. A handler that reads the call's user or held products needs needsLogin set, as
// both stay empty otherwise.
struct Endpoint {
    const char* path;
    bool get;        // parameters in the query; else a POST with a JSON body
    bool needsLogin; // reads the user's data
    void (Private::*handler)(const Private::DataStoreCall&, httplib::Response&);
};

// Exact, case-sensitive match on the whole path; null makes dataStore answer "not found".
const Endpoint* endpointOf(const std::string& path)
{
    static const Endpoint endpoints[] = {
        {"/user/v1/is_login", false, false, &Private::dsIsLogin},
        {"/user/v1/login", false, false, &Private::dsLogin},
        {"/data/v1/qel_funcs", true, false, &Private::dsFuncs},
        {"/search/v1/qel_search", false, false, &Private::dsSearch},
        {"/auth/v1/user_privilege_info", true, true, &Private::dsPrivileges},
        {"/auth/v1/qel_notime_data_auth", false, true, &Private::dsValues},
        {"/auth/v1/qel_time_data_auth", false, true, &Private::dsValuesByTime},
    };
    for (const Endpoint& ep : endpoints)
        if (path == ep.path)
            return &ep;
    return nullptr;
}

// Common parameters: in the query for GET, in the JSON body for POST.
bool readParameters(const ServiceSim::LoggedRequest& e, bool get, httplib::Response& res,
                    Json::Value* in)
{
    *in = Json::Value(Json::objectValue);
    if (get) {
        // Values from a query are all strings, whatever they look like, and of a repeated name the
        // later item wins.
        for (const auto& item : splitQuery(e.query))
            (*in)[item.first] = item.second;
        return true;
    }
    // A prefix test on the lower-cased header, so "application/json; charset=utf-8" is accepted
    // too.
    if (!startsWith(lower(e.header("Content-Type")), "application/json")) {
        // Malformed requests are refused with an HTTP status, unlike the parameter errors found
        // later, which travel as a code inside the JSON reply.
        res.status = 415;
        res.set_content("{\"error\":\"expected a JSON body\"}", kJson);
        return false;
    }
    // A body such as [1] is valid JSON but is refused here, because the isMember calls that follow
    // need an object.
    if (!parseJson(e.body, in) || !in->isObject()) {
        res.status = 400;
        res.set_content("{\"error\":\"the body is not a JSON object\"}", kJson);
        return false;
    }
    return true;
}

} // namespace

// One request that passed the common checks.
struct ServiceSim::Private::DataStoreCall {
    const LoggedRequest& e;
    // Always an object once readParameters has succeeded, even for a GET without a query.
    Json::Value in;                // its parameters
    std::string user;              // the data-store login, where one is needed
    std::vector<std::string> held; // that user's products

    // False for a missing key and for a value that is not a string, so callers report both as a
    // lost parameter: app_id sent as the number 5 gives code 5. An empty string counts as present,
    // and callers that mind must check for it themselves.
    bool text(const char* key, std::string* out) const
    {
        if (!in.isMember(key) || !in[key].isString())
            return false;
        *out = in[key].asString();
        return true;
    }
};

// The outcome is the code in the body: 0 for success, 5 for a missing parameter, 6 for a bad
// value, 401 and 403 for login and privilege, 1001 for a refused login code. The HTTP status is
// not set here.
void ServiceSim::Private::dsReply(httplib::Response& res, int code, const std::string& msg,
                                  const Json::Value& data)
{
    Json::Value v(Json::objectValue);
    v["code"] = code;
    v["msg"] = msg;
    v["data"] = data;
    jsonReply(res, v);
}

// The caller must hold the mutex, since two shared maps are read. A data-store login counts only
// while its session is still in sessions, so removing the session ends it even if the entry here
// remains. An empty string means not logged in.
std::string ServiceSim::Private::dataStoreUserLocked(const LoggedRequest& e) const
{
    auto it = dataStoreLogins.find(sessionOf(e));
    if (it == dataStoreLogins.end() || !sessions.count(it->first))
        return std::string();
    return it->second;
}

// The order of checks decides which error a client sees when several things are wrong: path,
// method, body, common parameters, login, and only then the handler's own parameters.
void ServiceSim::Private::dataStore(LoggedRequest& e, httplib::Response& res)
{
    const Endpoint* ep = endpointOf(e.path);
    if (!ep)
        return notFound(res);
    if (e.method != (ep->get ? "GET" : "POST"))
        return methodNotAllowed(res);
    DataStoreCall call{e, Json::Value(), std::string(), {}};
    // readParameters has already written the refusal into the response.
    if (!readParameters(e, ep->get, res, &call.in))
        return;
    const Json::Value& in = call.in;
    // Checked in this order, and the first failing key is the one named in the reply.
    for (const char* key : {"platform", "source", "version"}) {
        if (!in.isMember(key))
            return dsReply(res, 5, std::string("LOST_PARAM_NAME: ") + key);
        // Unlike in text(), a wrong type is told apart from a missing key here: a version sent as
        // the number 3 gives code 6, not 5.
        if (!in[key].isString() || in[key].asString().empty())
            return dsReply(res, 6, std::string("INVALID_PARAM_VALUE: ") + key);
    }
    // Platform and source must match exactly. The version has no fixed value; any non-empty string
    // will do.
    if (in["platform"].asString() != "pc" || in["source"].asString() != "zivivad")
        return dsReply(res, 6, "INVALID_PARAM_VALUE: platform or source");
    if (ep->needsLogin) {
        {
            // Locked only while the user id is copied. The handler then runs without the lock, so
            // it does not hold up other requests and may lock the mutex itself, which would not be
            // allowed if it were still held.
            std::lock_guard<std::mutex> lock(mutex);
            call.user = dataStoreUserLocked(e);
        }
        if (call.user.empty())
            return dsReply(res, 401, "not logged in to the data store");
        // Taken once per request, so each privilege check in a handler works on the same list.
        call.held = simdata::privilegesOf(call.user);
    }
    (this->*ep->handler)(call, res);
}

// Having no login is a normal answer here, not an error: code 0 with is_login false and an empty
// user_id. That is why its table row does not ask for a login.
void ServiceSim::Private::dsIsLogin(const DataStoreCall& c, httplib::Response& res)
{
    std::string appKey;
    if (!c.text("app_id", &appKey))
        return dsReply(res, 5, "LOST_PARAM_NAME: app_id");
    if (appKey != kDataStoreAppKey)
        return dsReply(res, 6, "INVALID_PARAM_VALUE: app_id");
    std::string user;
    {
        std::lock_guard<std::mutex> lock(mutex);
        user = dataStoreUserLocked(c.e);
    }
    Json::Value data(Json::objectValue);
    data["is_login"] = !user.empty();
    data["user_id"] = user;
    dsReply(res, 0, "success", data);
}

// Trades a one-time login code for a data-store login tied to the caller's session. Parameter
// errors return before the code is looked up, so they do not use it up.
void ServiceSim::Private::dsLogin(const DataStoreCall& c, httplib::Response& res)
{
    std::string code, machine;
    if (!c.text("login_code", &code))
        return dsReply(res, 5, "LOST_PARAM_NAME: login_code");
    if (!c.text("machine_code", &machine))
        return dsReply(res, 5, "LOST_PARAM_NAME: machine_code");
    // The machine code only has to be non-empty; it is neither stored nor compared.
    if (machine.empty())
        return dsReply(res, 6, "INVALID_PARAM_VALUE: machine_code");
    const std::string sid = sessionOf(c.e);
    std::string user, failure;
    {
        // Looking up, judging and erasing the code happen under one lock, so of two requests with
        // the same code only one can succeed.
        std::lock_guard<std::mutex> lock(mutex);
        auto session = sessions.find(sid);
        auto it = loginCodes.find(code);
        // The order matters: the later branches read the session and the code entry, which is
        // valid only after the first two have ruled out that either is missing.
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
        // A refused attempt uses the code up as well. If it arrives without a valid session, a
        // second try with a proper cookie gets "unknown or used login code".
        if (it != loginCodes.end())
            loginCodes.erase(it); // single use, also when refused
        if (failure.empty()) {
            user = session->second;
            // Keyed by session and not by user, so two sessions of one account log in separately,
            // and a new login in the same session replaces the old entry.
            dataStoreLogins[sid] = user;
        }
    }
    // The reply is built after the lock is released, from the local copies of failure and user.
    if (!failure.empty())
        return dsReply(res, 1001, failure);
    Json::Value data(Json::objectValue);
    data["user_id"] = user;
    data["expires_in"] = 7200;
    // The nickname is left out of the answer when no demo user has this id.
    for (const ServiceSim::DemoUser& u : ServiceSim::demoUsers())
        if (u.userId == user)
            data["nickname"] = u.nickname;
    dsReply(res, 0, "success", data);
}

void ServiceSim::Private::dsFuncs(const DataStoreCall& c, httplib::Response& res)
{
    // A missing name and an empty one both mean no filter.
    const std::string name = lower(c.e.hasQueryItem("name") ? c.e.queryValue("name") : "");
    Json::Value list(Json::arrayValue);
    for (const simdata::DataFunc& f : simdata::functions()) {
        // A function stays if the text occurs in its name or its title, ignoring case. "price"
        // finds six of them, all by title, from "Opening price" to "Price to book".
        if (!name.empty() && lower(f.name).find(name) == std::string::npos &&
            lower(f.title).find(name) == std::string::npos)
            continue;
        Json::Value item(Json::objectValue);
        item["name"] = f.name;
        item["title"] = f.title;
        item["time_series"] = f.timeSeries;
        item["pid"] = f.privilege;
        item["unit"] = f.unit;
        // The same four types for each function. A function may still have no figure for a type:
        // pe_ttm of a bond comes back as null.
        item["entity_types"] = Json::Value(Json::arrayValue);
        for (const char* t : {"stock", "index", "fund", "bond"})
            item["entity_types"].append(t);
        list.append(item);
    }
    Json::Value data(Json::objectValue);
    // Counts the functions left after filtering, not the whole table.
    data["total"] = list.size();
    data["funcs"] = list;
    dsReply(res, 0, "success", data);
}

void ServiceSim::Private::dsSearch(const DataStoreCall& c, httplib::Response& res)
{
    std::string rawKeyword, keyword, type;
    if (!c.text("keyword", &rawKeyword))
        return dsReply(res, 5, "LOST_PARAM_NAME: keyword");
    // The keyword is percent-encoded even though it sits in a JSON body: "%E9%93%B6" stands for
    // one Chinese character. Text that does not decode is refused.
    if (!percentDecode(rawKeyword, &keyword))
        return dsReply(res, 6, "INVALID_PARAM_VALUE: keyword");
    if (!c.text("search_type", &type))
        return dsReply(res, 5, "LOST_PARAM_NAME: search_type");
    // An empty type means the same as "all", but the key itself must be there.
    if (!type.empty() && type != "all" && type != "stock" && type != "index" && type != "fund" &&
        type != "bond")
        return dsReply(res, 6, "INVALID_PARAM_VALUE: search_type");
    for (const char* key : {"page_no", "page_size"}) {
        if (!c.in.isMember(key))
            return dsReply(res, 5, std::string("LOST_PARAM_NAME: ") + key);
        // The stored type is tested as well because isInt() also accepts a real number with a
        // whole value, such as 1.0. isInt() in turn turns away integers too large for asInt().
        if ((c.in[key].type() != Json::intValue && c.in[key].type() != Json::uintValue) ||
            !c.in[key].isInt())
            return dsReply(res, 6, std::string("INVALID_PARAM_VALUE: ") + key);
    }
    const int pageNo = c.in["page_no"].asInt(), pageSize = c.in["page_size"].asInt();
    // Pages count from 1, which keeps the subtraction for the first index below from going
    // negative.
    if (pageNo < 1 || pageSize < 1 || pageSize > 200)
        return dsReply(res, 6, "INVALID_PARAM_VALUE: page_no or page_size");
    const std::string needle = lower(keyword);
    std::vector<const simdata::Security*> hits;
    for (const simdata::Security& s : simdata::securities()) {
        if (!type.empty() && type != "all" && s.type != type)
            continue;
        // Codes are compared in lower case, so "sh" finds "600000.SH". Names are compared with the
        // keyword as typed, as the names in the table have no letter case. An empty keyword
        // matches every security of the chosen type.
        if (needle.empty() || lower(s.code).find(needle) != std::string::npos ||
            s.name.find(keyword) != std::string::npos)
            hits.push_back(&s);
    }
    Json::Value items(Json::arrayValue);
    // Both factors are widened before multiplying, because a large page number times 200 would
    // overflow an int. With 40 hits, page 3 of size 15 starts at index 30 and holds ten items; a
    // page past the end is empty but still a success.
    const size_t first = static_cast<size_t>(pageNo - 1) * static_cast<size_t>(pageSize);
    for (size_t i = first; i < hits.size() && i < first + static_cast<size_t>(pageSize); ++i) {
        Json::Value item(Json::objectValue);
        item["wind_code"] = hits[i]->code;
        item["name"] = hits[i]->name;
        item["entity_type"] = hits[i]->type;
        // The two characters after the dot, "SH" for "600000.SH". Codes must have at least two
        // characters, or the subtraction wraps and substr throws.
        item["exchange"] = hits[i]->code.substr(hits[i]->code.size() - 2);
        items.append(item);
    }
    Json::Value data(Json::objectValue);
    // All hits, not just those on this page, so a client can work out the number of pages.
    data["total"] = static_cast<Json::UInt64>(hits.size());
    data["page_no"] = pageNo;
    data["page_size"] = pageSize;
    data["items"] = items;
    dsReply(res, 0, "success", data);
}

// The pid key is required but may be empty. Empty lists the products the user holds; a given pid
// reports on that product, held or not.
void ServiceSim::Private::dsPrivileges(const DataStoreCall& c, httplib::Response& res)
{
    if (!c.in.isMember("pid"))
        return dsReply(res, 5, "LOST_PARAM_NAME: pid");
    const std::string pid = c.in["pid"].asString();
    Json::Value list(Json::arrayValue);
    // Starts true for an empty pid, so a user with no products gets an empty list and not an
    // error.
    bool known = pid.empty();
    for (const simdata::Privilege& pr : simdata::privilegeProducts()) {
        if (!pid.empty() && pr.pid != pid)
            continue;
        known = true;
        const bool granted = std::find(c.held.begin(), c.held.end(), pr.pid) != c.held.end();
        // For a user with only qel_basic, an empty pid lists just that product, while pid=qel_pro
        // returns one item with granted false and no expiry date.
        if (pid.empty() && !granted)
            continue;
        Json::Value item(Json::objectValue);
        item["pid"] = pr.pid;
        item["name"] = pr.name;
        item["level"] = pr.level;
        item["granted"] = granted;
        item["expire_date"] = granted ? pr.expireDate : "";
        item["funcs"] = Json::Value(Json::arrayValue);
        // Derived from the function table, so a function added there shows up under its product
        // without a change here.
        for (const simdata::DataFunc& f : simdata::functions())
            if (f.privilege == pr.pid)
                item["funcs"].append(f.name);
        list.append(item);
    }
    if (!known)
        return dsReply(res, 6, "INVALID_PARAM_VALUE: pid");
    Json::Value data(Json::objectValue);
    data["user_id"] = c.user;
    data["privileges"] = list;
    dsReply(res, 0, "success", data);
}

// What both value endpoints take: a security, its type and functions the user
// holds.
struct ServiceSim::Private::ValuesRequest {
    // This and the entries of funcs point into the static tables of simdata, so nothing here owns
    // or frees them.
    const simdata::Security* security = nullptr;
    std::vector<const simdata::DataFunc*> funcs;
    Json::Value data; // the answer's common part
};

// On false the refusal is already in the response and the caller just returns. The output may then
// hold some functions already, so it must not be used.
bool ServiceSim::Private::readValuesRequest(const DataStoreCall& c, httplib::Response& res,
                                            ValuesRequest* out)
{
    auto refuse = [&res](int code, const std::string& msg) {
        dsReply(res, code, msg);
        return false;
    };
    std::string entity, code, funcText;
    if (!c.text("entity_type", &entity))
        return refuse(5, "LOST_PARAM_NAME: entity_type");
    if (!c.text("wind_code", &code))
        return refuse(5, "LOST_PARAM_NAME: wind_code");
    if (!c.text("funcs", &funcText))
        return refuse(5, "LOST_PARAM_NAME: funcs");
    const simdata::Security* security = simdata::findSecurity(code);
    // An unknown code and a type that does not fit the code get the same reply; "600000.SH" with
    // "fund" is refused although the security exists.
    if (!security || security->type != entity)
        return refuse(6, "INVALID_PARAM_VALUE: wind_code or entity_type");
    const std::vector<std::string> names = splitList(funcText);
    // A funcs string that is present but names nothing gets its own code 2, apart from code 5 for
    // a missing key.
    if (names.empty())
        return refuse(2, "EMPTY_FUNCTION");
    // One bad name refuses the whole request, and the first in the client's order decides the
    // error. A user with only qel_basic who asks for "close,pb" gets 403 for pb and no closing
    // price.
    for (const std::string& n : names) {
        const simdata::DataFunc* f = simdata::findFunction(n);
        if (!f)
            return refuse(3, "FUNCTION_NOT_EXSIT: " + n);
        if (std::find(c.held.begin(), c.held.end(), f->privilege) == c.held.end())
            return refuse(403, "no privilege for " + n + " (needs " + f->privilege + ")");
        out->funcs.push_back(f);
    }
    out->security = security;
    out->data = Json::Value(Json::objectValue);
    out->data["wind_code"] = security->code;
    out->data["entity_type"] = security->type;
    out->data["funcs"] = Json::Value(Json::arrayValue);
    for (const std::string& n : names)
        out->data["funcs"].append(n);
    return true;
}

// Answers with the last trading day only, and names that day in trade_date so the client knows
// what the figures refer to.
void ServiceSim::Private::dsValues(const DataStoreCall& c, httplib::Response& res)
{
    ValuesRequest r;
    if (!readValuesRequest(c, res, &r))
        return;
    const int last = simdata::latestDayIndex();
    r.data["trade_date"] = simdata::tradingDays()[static_cast<size_t>(last)];
    Json::Value values(Json::objectValue);
    // Keyed by function name; a figure that does not exist for this security stays in the object
    // as null.
    for (const simdata::DataFunc* f : r.funcs)
        values[f->name] = simdata::valueOf(*r.security, *f, last);
    r.data["values"] = values;
    dsReply(res, 0, "success", r.data);
}

// One row per trading day in the range, oldest first, each with all requested functions.
void ServiceSim::Private::dsValuesByTime(const DataStoreCall& c, httplib::Response& res)
{
    ValuesRequest r;
    if (!readValuesRequest(c, res, &r))
        return;
    std::string startText, endText, start, end;
    if (!c.text("start_date", &startText))
        return dsReply(res, 5, "LOST_PARAM_NAME: start_date");
    if (!c.text("end_date", &endText))
        return dsReply(res, 5, "LOST_PARAM_NAME: end_date");
    // The comparison runs only if both dates were read, and it works on strings because readDate
    // returns the same dashed form for each. Equal dates are allowed and select a single day.
    if (!readDate(startText, &start) || !readDate(endText, &end) || start > end)
        return dsReply(res, 6, "INVALID_PARAM_VALUE: start_date or end_date");
    // Echoed in dashed form, even if the client sent "20250305".
    r.data["start_date"] = start;
    r.data["end_date"] = end;
    const std::vector<std::string>& days = simdata::tradingDays();
    Json::Value rows(Json::arrayValue);
    for (size_t i = 0; i < days.size(); ++i) {
        // Both ends are included. From 2025-01-03 to 2025-01-06 there are two rows, as the weekend
        // is not in the list. A range without trading days gives empty rows and still code 0.
        if (days[i] < start || days[i] > end)
            continue;
        Json::Value row(Json::objectValue);
        row["date"] = days[i];
        // The position in tradingDays doubles as the index of the bar, because barsOf builds one
        // bar for each entry of that list.
        for (const simdata::DataFunc* f : r.funcs)
            row[f->name] = simdata::valueOf(*r.security, *f, static_cast<int>(i));
        rows.append(row);
    }
    r.data["rows"] = rows;
    dsReply(res, 0, "success", r.data);
}
