#pragma once
// Answer helpers shared by the simulated endpoints.

#include "servicesim.h"

#include <httplib.h>
#include <json/value.h>

#include <string>

namespace simreply
{

extern const char kJson[];
extern const char kHtml[];

void jsonReply(httplib::Response& res, const Json::Value& v, int status = 200);
// Open-platform shape: {"status": n, "msg": ...}.
void platformError(httplib::Response& res, int status, const std::string& msg);
void notFound(httplib::Response& res);
void methodNotAllowed(httplib::Response& res);
// The session id of the request's "qel_sid" cookie; empty without one.
std::string sessionOf(const ServiceSim::LoggedRequest& e);
// Accepts only a whole JSON number, kept exact up to 64 bits.
bool readUserId(const Json::Value& v, std::string* out);
// "a, b,,c" -> {"a", "b", "c"}.
std::vector<std::string> splitList(const std::string& s);

} // namespace simreply
