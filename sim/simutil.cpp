// Small text helpers of the simulator: case, query and cookie parsing,
// escaping, JSON, and the redaction of what a printed line must never show.

#include "simutil.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cctype>
#include <memory>
#include <sstream>

namespace simutil
{

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool percentDecode(const std::string& in, std::string* out)
{
    std::string r;
    r.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            r += in[i];
            continue;
        }
        if (i + 2 >= in.size() || !isxdigit(static_cast<unsigned char>(in[i + 1])) ||
            !isxdigit(static_cast<unsigned char>(in[i + 2])))
            return false;
        r += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    *out = r;
    return true;
}

std::vector<std::pair<std::string, std::string>> splitQuery(const std::string& query)
{
    std::vector<std::pair<std::string, std::string>> items;
    size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string item = query.substr(start, end - start);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            std::string key = item.substr(0, eq), value;
            if (eq != std::string::npos)
                value = item.substr(eq + 1);
            std::string k, v;
            if (!percentDecode(key, &k))
                k = key;
            if (!percentDecode(value, &v))
                v = value;
            items.emplace_back(k, v);
        }
        start = end + 1;
    }
    return items;
}

std::string cookieValue(const std::string& header, const std::string& name)
{
    std::istringstream in(header);
    std::string part;
    while (std::getline(in, part, ';')) {
        part = trim(part);
        const size_t eq = part.find('=');
        if (eq != std::string::npos && part.compare(0, eq, name) == 0 && eq == name.size())
            return part.substr(eq + 1);
    }
    return std::string();
}

std::string htmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string toJson(const Json::Value& v)
{
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, v);
}

bool parseJson(const std::string& text, Json::Value* out)
{
    Json::CharReaderBuilder b;
    b["collectComments"] = false;
    b["failIfExtra"] = true;
    b["rejectDupKeys"] = false;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), out, &errors);
    } catch (const std::exception&) {
        return false; // nested past the parser's limit
    }
}

bool isSensitiveName(const std::string& name)
{
    static const char* const names[] = {
        "code",       "login_code", "session_id",    "sessionid", "sid",       "qel_sid",
        "password",   "secret",     "secret_key",    "secretkey", "token",     "ticket",
        "app_ticket", "sign",       "authorization", "cookie",    "set-cookie"};
    const std::string n = lower(name);
    for (const char* s : names)
        if (n == s)
            return true;
    return false;
}

std::string redactTarget(const std::string& target)
{
    const size_t q = target.find('?');
    if (q == std::string::npos)
        return target;
    std::string out = target.substr(0, q + 1);
    const std::string query = target.substr(q + 1);
    size_t start = 0;
    bool first = true;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string item = query.substr(start, end - start);
        const size_t eq = item.find('=');
        std::string key = item.substr(0, eq), decoded;
        if (!percentDecode(key, &decoded))
            decoded = key;
        if (eq != std::string::npos && isSensitiveName(decoded))
            item = key + "=<redacted>";
        out += (first ? "" : "&") + item;
        first = false;
        start = end + 1;
    }
    return out;
}

} // namespace simutil
