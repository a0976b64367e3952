// The host's own sign-in service: sign-in with the demo accounts, sign-out, the
// session's user, and the users' pictures.

#include "servicesim_p.h"
#include "simcrypto.h"
#include "simfiles.h"
#include "simreply.h"

using namespace simutil;
using namespace simreply;

// What the sign-in and the user information answer of a user.
Json::Value ServiceSim::Private::userAnswer(const DemoUser& u) const
{
    Json::Value out(Json::objectValue);
    out["result"] = 0;
    out["userid"] = u.userId;
    out["nickname"] = u.nickname;
    out["gender"] = u.gender;
    out["avatar"] = origin() + u.avatar;
    return out;
}

void ServiceSim::Private::accountSignIn(LoggedRequest& e, httplib::Response& res)
{
    Json::Value in;
    Json::Value out(Json::objectValue);
    std::string userId;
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
            std::lock_guard<std::mutex> lock(mutex);
            sessions[sid] = u.userId;
        }
        out = userAnswer(u);
        out["session_id"] = sid;
        jsonReply(res, out);
        return;
    }
    out["result"] = 1;
    out["msg"] = "wrong user id or password";
    jsonReply(res, out, 401);
}

void ServiceSim::Private::accountSignOut(LoggedRequest& e, httplib::Response& res)
{
    std::string sid = sessionOf(e);
    Json::Value in;
    if (sid.empty() && parseJson(e.body, &in) && in.isObject() && in["session_id"].isString())
        sid = in["session_id"].asString();
    {
        std::lock_guard<std::mutex> lock(mutex);
        sessions.erase(sid);
        dataStoreLogins.erase(sid);
    }
    Json::Value out(Json::objectValue);
    out["result"] = 0;
    jsonReply(res, out);
}

void ServiceSim::Private::accountUserInfo(LoggedRequest& e, httplib::Response& res)
{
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
            jsonReply(res, userAnswer(u));
            return;
        }
    }
    out["result"] = 1;
    out["msg"] = "not signed in";
    jsonReply(res, out, 401);
}

void ServiceSim::Private::avatar(LoggedRequest& e, httplib::Response& res)
{
    const std::string name = e.path.substr(9);
    for (const ServiceSim::DemoUser& u : ServiceSim::demoUsers()) {
        if (name == u.userId + ".png") {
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
