// Every request's way through the simulator: the control paths, the fault that
// applies, the endpoint's answer, and the redacted log line.

#include "servicesim_p.h"
#include "simfront.h"
#include "simhostile.h"

#include <chrono>
#include <ctime>

using namespace simutil;

namespace
{

bool faultMatches(const ServiceSim::Fault& f, const std::string& method, const std::string& path)
{
    if (!f.method.empty() && f.method != method)
        return false;
    if (!f.path.empty() && f.path.back() == '*')
        return startsWith(path, f.path.substr(0, f.path.size() - 1));
    return f.path == path;
}

std::string timestamp()
{
    const time_t t = time(nullptr);
    struct tm tm;
    gmtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

// The request as the client sent it, before any endpoint looks at it.
ServiceSim::LoggedRequest entryOf(const httplib::Request& req)
{
    ServiceSim::LoggedRequest entry;
    entry.method = req.method;
    entry.path = req.path;
    entry.target = req.target;
    const size_t q = req.target.find('?');
    if (q != std::string::npos)
        entry.query = req.target.substr(q + 1);
    for (const auto& h : req.headers) {
        // The server library adds these itself; they did not come from the client.
        if (h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR" ||
            h.first == "LOCAL_PORT")
            continue;
        if (h.first == simfront::kGetBodyHeader) {
            entry.body = h.second; // already percent-decoded by the server library
            continue;
        }
        entry.headers.emplace_back(h.first, h.second == simfront::kEmptyValue ? "" : h.second);
    }
    if (entry.body.empty())
        entry.body = req.body;
    if (req.has_header(simfront::kNoLengthHeader)) {
        // Log the head as the client sent it, without the length added on the way.
        for (auto it = entry.headers.begin(); it != entry.headers.end();) {
            if (lower(it->first) == "content-length" || it->first == simfront::kNoLengthHeader)
                it = entry.headers.erase(it);
            else
                ++it;
        }
    }
    return entry;
}

void addFaultHeaders(const ServiceSim::Fault& fault, httplib::Response& res)
{
    for (const auto& h : fault.headers)
        res.set_header(h.first.c_str(), h.second);
    const bool cookies = lower(fault.floodHeader) == "set-cookie";
    for (int i = 0; i < fault.headerFlood; ++i) {
        const std::string n = std::to_string(i);
        if (cookies)
            res.set_header(fault.floodHeader.c_str(), "c" + n + "=v" + n + "; Path=/");
        else
            res.set_header((fault.floodHeader + n).c_str(), "v" + n);
    }
}

std::string logLine(const ServiceSim::LoggedRequest& entry, bool faulted)
{
    std::string line = "[servicesim " + timestamp() + "] " + entry.method + " " +
                       redactTarget(entry.target) + " -> " +
                       (entry.status ? std::to_string(entry.status) : std::string("dropped"));
    const ServiceSim::SignatureCheck& s = entry.signature;
    if (s.scheme != ServiceSim::Scheme::None)
        line += std::string(" ") + (s.scheme == ServiceSim::Scheme::Qel2 ? "QEL-2" : "open-sign") +
                "=" + (s.ok ? "ok" : "refused (" + s.reason + ")");
    if (faulted)
        line += " [fault]";
    return line;
}

// A fault from its JSON form (POST /_sim/fault); false without a "path".
bool faultFromJson(const std::string& body, ServiceSim::Fault* f)
{
    Json::Value in;
    if (!parseJson(body, &in) || !in.isObject() || !in["path"].isString())
        return false;
    f->path = in["path"].asString();
    f->method = in.get("method", "").asString();
    f->delayMs = in.get("delay_ms", 0).asInt();
    f->status = in.get("status", 0).asInt();
    f->malformed = in.get("malformed", false).asBool();
    f->drop = in.get("drop", false).asBool();
    f->damage = in.get("damage", false).asBool();
    f->once = in.get("once", false).asBool();
    if (in.isMember("body")) {
        f->replaceBody = true;
        f->body = in["body"].asString();
        f->contentType = in.get("content_type", "application/json").asString();
    }
    f->gzipBombBytes = in.get("gzip_bomb", 0).asUInt64();
    f->endless = in.get("endless", false).asBool();
    f->hugeBodyBytes = in.get("huge_body", 0).asUInt64();
    f->deepJson = in.get("deep_json", 0).asInt();
    f->headerFlood = in.get("header_flood", 0).asInt();
    f->floodHeader = in.get("flood_header", f->floodHeader).asString();
    f->redirect = in.get("redirect", "").asString();
    if (in["headers"].isObject())
        for (const std::string& name : in["headers"].getMemberNames())
            f->headers.emplace_back(name, in["headers"][name].asString());
    return true;
}

// Printed form: cookies, signatures and codes never leave in the clear.
Json::Value redactedLog(const std::vector<ServiceSim::LoggedRequest>& log)
{
    Json::Value list(Json::arrayValue);
    for (const ServiceSim::LoggedRequest& r : log) {
        Json::Value item(Json::objectValue);
        item["method"] = r.method;
        item["target"] = redactTarget(r.target);
        item["status"] = r.status;
        Json::Value headers(Json::objectValue);
        for (const auto& h : r.headers)
            headers[h.first] = isSensitiveName(h.first) ? "<redacted>" : h.second;
        item["headers"] = headers;
        item["body_bytes"] = static_cast<Json::UInt64>(r.body.size());
        if (r.signature.scheme != ServiceSim::Scheme::None) {
            item["signature_ok"] = r.signature.ok;
            item["signature_reason"] = r.signature.reason;
        }
        list.append(item);
    }
    return list;
}

} // namespace

void ServiceSim::Private::handle(const httplib::Request& req, httplib::Response& res)
{
    // The simulator's own switches are neither logged nor faulted.
    if (startsWith(req.path, "/_sim/")) {
        if (!control(req, res)) {
            res.status = 404;
            res.set_content("{\"error\":\"unknown control path\"}", "application/json");
        }
        return;
    }

    LoggedRequest entry = entryOf(req);
    const std::optional<Fault> fault = takeFault(req.method, req.path);
    if (fault && fault->delayMs > 0) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(fault->delayMs),
                         [this] { return stopping; });
    }
    answer(entry, res, fault ? &*fault : nullptr);
    if (fault)
        addFaultHeaders(*fault, res);
    if (!(fault && fault->drop))
        entry.status = res.status < 0 ? 200 : res.status;

    const std::string line = logLine(entry, fault.has_value());
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(std::move(entry));
    }
    changed.notify_all();
    emitLine(line);
}

std::optional<ServiceSim::Fault> ServiceSim::Private::takeFault(const std::string& method,
                                                                const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (faultMatches(it->second, method, path)) {
            Fault fault = it->second;
            if (fault.once)
                faults.erase(it);
            return fault;
        }
    }
    return std::nullopt;
}

void ServiceSim::Private::answer(LoggedRequest& entry, httplib::Response& res, const Fault* fault)
{
    if (fault && fault->drop) {
        entry.status = 0;
        // Headers promise a body that never comes: the client sees the transfer cut
        // short.
        res.set_content_provider(64, "application/json",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
    } else if (fault && simhostile::answer(*fault, res, [this] {
                   std::lock_guard<std::mutex> lock(mutex);
                   return stopping;
               })) {
        // answered
    } else if (fault && fault->replaceBody) {
        res.status = fault->status > 0 ? fault->status : 200;
        res.set_content(fault->body, fault->contentType);
    } else if (fault && fault->status > 0) {
        res.status = fault->status;
        Json::Value body(Json::objectValue);
        body["error"] = "injected fault";
        body["status"] = fault->status;
        res.set_content(toJson(body), "application/json");
    } else {
        route(entry, res);
        if (res.status < 0)
            res.status = 200;
        if (fault && fault->malformed)
            res.set_content("{\"status\":0,\"result\":{\"broken\": <not json", "application/json");
        if (fault && fault->damage && !res.body.empty()) {
            for (size_t i = res.body.size() / 2; i < res.body.size(); i += 97)
                res.body[i] = static_cast<char>(res.body[i] ^ 0x5a);
        }
    }
}

bool ServiceSim::Private::control(const httplib::Request& req, httplib::Response& res)
{
    Json::Value out(Json::objectValue);
    if (req.path == "/_sim/health") {
        out["status"] = "ok";
    } else if (req.path == "/_sim/fault" && req.method == "POST") {
        Fault f;
        if (!faultFromJson(req.body, &f)) {
            res.status = 400;
            res.set_content("{\"error\":\"expected {\\\"path\\\":...}\"}", "application/json");
            return true;
        }
        std::lock_guard<std::mutex> lock(mutex);
        out["id"] = nextFaultId;
        faults.emplace_back(nextFaultId++, f);
    } else if (req.path == "/_sim/fault" && req.method == "DELETE") {
        std::lock_guard<std::mutex> lock(mutex);
        if (req.has_param("id")) {
            const int id = atoi(req.get_param_value("id").c_str());
            for (auto it = faults.begin(); it != faults.end(); ++it)
                if (it->first == id) {
                    faults.erase(it);
                    break;
                }
        } else {
            faults.clear();
        }
        out["status"] = "ok";
    } else if (req.path == "/_sim/reset" && req.method == "POST") {
        std::lock_guard<std::mutex> lock(mutex);
        faults.clear();
        log.clear();
        out["status"] = "ok";
    } else if (req.path == "/_sim/requests" && req.method == "GET") {
        std::lock_guard<std::mutex> lock(mutex);
        out["requests"] = redactedLog(log);
    } else {
        return false;
    }
    res.set_content(toJson(out), "application/json");
    return true;
}
