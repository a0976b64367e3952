#pragma once
// Small text helpers of the simulator, shared by its source files.

#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

namespace simutil
{

std::string lower(std::string s);
bool startsWith(const std::string& s, const std::string& prefix);
bool endsWith(const std::string& s, const std::string& suffix);
std::string trim(const std::string& s);
// Percent-decoding; false on a broken escape. '+' stays '+' (not a form body).
bool percentDecode(const std::string& in, std::string* out);
std::vector<std::pair<std::string, std::string>> splitQuery(const std::string& query);
// One cookie of a "Cookie" header ("a=1; b=2"); empty when absent.
std::string cookieValue(const std::string& header, const std::string& name);
std::string htmlEscape(const std::string& s);
std::string toJson(const Json::Value& v); // compact, UTF-8 as is
bool parseJson(const std::string& text, Json::Value* out);
// Query keys, cookie names and header names whose values a printed line never
// shows.
bool isSensitiveName(const std::string& name);
// A request target with the values of sensitive query items replaced.
std::string redactTarget(const std::string& target);

} // namespace simutil
