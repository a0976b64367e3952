// The route table of the simulated services, and the answer helpers they share.

#include "servicesim_p.h"
#include "simreply.h"

#include <algorithm>
#include <sstream>
#include <vector>

using namespace simutil;

namespace simreply
{

const char kJson[] = "application/json; charset=utf-8";
const char kHtml[] = "text/html; charset=utf-8";

void jsonReply(httplib::Response& res, const Json::Value& v, int status)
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

void notFound(httplib::Response& res)
{
    res.status = 404;
    res.set_content("{\"error\":\"not found\"}", kJson);
}

void methodNotAllowed(httplib::Response& res)
{
    res.status = 405;
    res.set_content("{\"error\":\"method not allowed\"}", kJson);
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

} // namespace simreply

namespace
{

using Private = ServiceSim::Private;
using Handler = void (Private::*)(ServiceSim::LoggedRequest&, httplib::Response&);

struct Route {
    std::string path;                 // exact; a prefix when it ends with '*'
    std::string suffix;               // with a prefix: the path must also end with this
    std::vector<std::string> methods; // empty: any (the handler checks)
    Handler handler;

    bool matches(const std::string& p) const
    {
        if (path.empty() || path.back() != '*')
            return p == path;
        return startsWith(p, path.substr(0, path.size() - 1)) && endsWith(p, suffix);
    }
};

// First match wins.
const std::vector<Route>& routes()
{
    static const std::vector<Route> table = {
        {"/account/v1/signin", "", {"POST"}, &Private::accountSignIn},
        {"/account/v1/signout", "", {"POST"}, &Private::accountSignOut},
        {"/account/v1/userinfo", "", {"GET"}, &Private::accountUserInfo},
        {"/avatars/*", "", {"GET"}, &Private::avatar},
        {"/oauthapi/v2/authorize", "", {"GET", "POST"}, &Private::authorize},
        {"/oauthapi/v2/qel2_check", "", {"GET", "POST", "PUT", "DELETE"}, &Private::qel2Check},
        {"/app/empower", "", {"POST", "PUT", "DELETE"}, &Private::empower},
        {"/app/session", "", {"GET", "POST"}, &Private::appSession},
        {"/app/info", "", {"GET", "POST"}, &Private::appInfo},
        {"/super_mb/v1/mb_id_by_script_id", "", {"GET"}, &Private::templateLookup},
        {"/preview/*", "", {"GET"}, &Private::previewPage},
        {"/feedback/pc", "", {"GET"}, &Private::feedbackPage},
        {"/apps/*", ".html", {"GET"}, &Private::appPage},
        {"/cdn/*", "", {"GET"}, &Private::cdn},
        {"/user/v1/*", "", {}, &Private::dataStore},
        {"/data/v1/*", "", {}, &Private::dataStore},
        {"/search/v1/*", "", {}, &Private::dataStore},
        {"/auth/v1/*", "", {}, &Private::dataStore},
        {"/", "", {}, &Private::indexPage},
        {"/index.html", "", {}, &Private::indexPage},
    };
    return table;
}

} // namespace

void ServiceSim::Private::route(LoggedRequest& e, httplib::Response& res)
{
    for (const Route& r : routes()) {
        if (!r.matches(e.path))
            continue;
        if (!r.methods.empty() &&
            std::find(r.methods.begin(), r.methods.end(), e.method) == r.methods.end())
            return simreply::methodNotAllowed(res);
        return (this->*r.handler)(e, res);
    }
    simreply::notFound(res);
}
