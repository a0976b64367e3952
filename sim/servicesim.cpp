/*
 * Simulates a web service over loopback HTTP or HTTPS, so that a client can be run against normal,
 * broken and hostile answers. A front door owns the public port and passes requests to an internal
 * plain HTTP server, whose worker threads all enter handle(). There a request is copied into a log
 * entry, matched against the stored faults, answered by a fault or by route(), and then logged and
 * announced to waiters. Paths under /_sim/ skip all that and drive the simulator itself. Faults,
 * log, sessions, grants and credentials are shared between the caller's thread and the workers, so
 * they are touched under one mutex, and one condition variable reports both new log entries and
 * shutdown. start() must succeed before requests can arrive, and stop() wakes the waiting workers
 * before it joins anything.
 */
#include "servicesim.h"

#include "servicesim_p.h"
#include "simcrypto.h"
#include "simfront.h"

#include <json/reader.h>
#include <json/writer.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

// ---------------------------------------------------------------------------------------
// Small helpers

namespace simutil
{

std::string lower(std::string s)
{
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
    // above 127 become where char is signed.
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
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

// Decodes %XX only and leaves '+' as it is, so "a%20b+c" becomes "a b+c". On a truncated or
// non-hex escape it returns false and leaves *out untouched, which lets callers fall back to the
// raw text.
bool percentDecode(const std::string& in, std::string* out)
{
    std::string r;
    r.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            r += in[i];
            continue;
        }
        // The bounds test comes first so that the two digits are never read past the end. It also
        // guarantees that stoi below gets two hex digits and cannot throw.
        if (i + 2 >= in.size() || !isxdigit(static_cast<unsigned char>(in[i + 1])) ||
            !isxdigit(static_cast<unsigned char>(in[i + 2])))
            return false;
        r += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    *out = r;
    return true;
}

// Splits on '&' and then on the first '=' of each item, keeping order and duplicates.
// "a=1&&b&c=x=y" gives (a,1), (b,""), (c,"x=y"): empty items vanish, and a name without '=' gets
// an empty value. A key or value with a bad escape is kept undecoded instead of being dropped.
std::vector<std::pair<std::string, std::string>> splitQuery(const std::string& query)
{
    std::vector<std::pair<std::string, std::string>> items;
    size_t start = 0;
    // The <= lets the loop end after the last item, because start becomes size + 1 once no '&' is
    // left. An empty query is excluded separately, since it would otherwise pass this test once.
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
            // Splitting happens before decoding, so an encoded "%26" or "%3D" inside a value
            // cannot be taken for a separator.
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

// Returns the first cookie whose name matches exactly, case included. Only the first '='
// separates, so values that contain '=' survive whole. A missing cookie and an empty one both give
// an empty string.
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

// Escapes both kinds of quote as well as the angle brackets and '&', so the result fits in element
// text and in quoted attribute values.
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

// Accepts exactly one JSON document: trailing text after it makes the parse fail, while repeated
// keys are tolerated. The parser's error text is discarded, so callers learn only that it failed.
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

// Compares whole names without regard to case: "Code" is sensitive, "zipcode" is not. Both
// redactTarget() and the /_sim/requests listing rely on this list, so a new secret parameter or
// header has to be added here to stay out of printed output.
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

// Rebuilds the target for printing with sensitive values masked: "/cb?code=ab&x=1" becomes
// "/cb?code=<redacted>&x=1". Unlike splitQuery() it keeps empty items and the original escapes, so
// the printed target still shows what was sent.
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
        // The name is decoded just for the comparison, so "%63ode=ab" is recognised as "code" and
        // masked, yet printed with the spelling the client used.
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

using namespace simutil;

// ---------------------------------------------------------------------------------------
// LoggedRequest

std::string ServiceSim::LoggedRequest::header(const std::string& name) const
{
    // Header names compare without regard to case and the first match wins. An absent header and
    // an empty one look the same here, so callers that must tell them apart ask hasHeader().
    const std::string n = lower(name);
    for (const auto& h : headers)
        if (lower(h.first) == n)
            return h.second;
    return std::string();
}

bool ServiceSim::LoggedRequest::hasHeader(const std::string& name) const
{
    const std::string n = lower(name);
    for (const auto& h : headers)
        if (lower(h.first) == n)
            return true;
    return false;
}

// Finds the first item with this decoded key. Keys are case-sensitive, unlike header names, and
// the query is split again on each call.
std::string ServiceSim::LoggedRequest::queryValue(const std::string& key) const
{
    for (const auto& item : splitQuery(query))
        if (item.first == key)
            return item.second;
    return std::string();
}

bool ServiceSim::LoggedRequest::hasQueryItem(const std::string& key) const
{
    for (const auto& item : splitQuery(query))
        if (item.first == key)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// ServiceSim

ServiceSim::ServiceSim() : d(new Private(Options())) {}

ServiceSim::ServiceSim(Options options) : d(new Private(std::move(options))) {}

// Stopping first joins the server thread, whose handlers use this object.
ServiceSim::~ServiceSim()
{
    stop();
}

bool ServiceSim::start(uint16_t port)
{
    // A second start() while running succeeds without looking at the port argument; the port
    // already bound stays in use.
    if (d->running)
        return true;
    d->error.clear();
    {
        // Cleared under the lock because request threads read it. Left over from an earlier
        // stop(), it would end delays at once and cut off streamed faults.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = false;
    }
    // Both files are needed for TLS; with just one of them set, the simulator falls back to plain
    // HTTP.
    d->tls = !d->options.certFile.empty() && !d->options.keyFile.empty();
    // Plain HTTP on an internal loopback port; the front door owns the public one.
    d->server = std::make_unique<httplib::Server>();
    httplib::Server& s = *d->server;
    // Enough workers for many transfers in flight; long keep-alive for sequential ones.
    s.new_task_queue = [] { return new httplib::ThreadPool(64); };
    s.set_keep_alive_max_count(100000);
    s.set_tcp_nodelay(true); // headers and body go out as separate writes
    s.set_keep_alive_timeout(30);
    s.set_payload_max_length(64 * 1024 * 1024);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        d->handle(req, res);
    };
    // Every method goes to the same handler with a catch-all pattern, so dispatch by path happens
    // in handle() and what it calls, not in the server library.
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Delete(".*", handler);
    s.Patch(".*", handler);
    s.Options(".*", handler);

    const int backend = s.bind_to_any_port("127.0.0.1");
    if (backend <= 0) {
        d->error = "cannot bind an internal loopback port";
        d->server.reset();
        return false;
    }
    // The port is already bound here, so connections from the front door have somewhere to go as
    // soon as the accept loop runs. The wait below polls every millisecond, 5000 times at most, so
    // roughly five seconds.
    d->thread = std::thread([this] { d->server->listen_after_bind(); });
    // The library's stop() does nothing before its accept loop runs: wait for it, so a
    // stop() right after start() cannot leave the thread running for ever.
    for (int i = 0; i < 5000 && !d->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d->front = std::make_unique<simfront::FrontDoor>();
    // The front door starts last because it needs the backend port. If it fails, the backend is
    // taken down again in the order stop, join, reset, since the thread still uses the server
    // until the join returns; the error text has been filled in by the call.
    if (!d->front->start(port, static_cast<uint16_t>(backend), d->tls ? d->options.certFile : "",
                         d->tls ? d->options.keyFile : "", &d->error)) {
        d->front.reset();
        d->server->stop();
        d->thread.join();
        d->server.reset();
        return false;
    }
    // Takes the port the front door reports rather than the argument, and origin() builds its URL
    // from it.
    d->boundPort = d->front->port();
    d->running = true;
    return true;
}

void ServiceSim::stop()
{
    // No server means never started, failed to start or already stopped, which makes repeated
    // calls harmless, including the one from the destructor.
    if (!d->server)
        return;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // The flag is set and announced before any server is stopped. Workers sleeping in a delay
        // fault or feeding an endless body check it; otherwise the join below could wait for the
        // full delay, or for a stream that never ends by itself.
        d->stopping = true;
    }
    d->changed.notify_all();
    // The public side closes before the backend it forwards to. The server object is destroyed
    // after the join because its thread runs inside it.
    if (d->front)
        d->front->stop();
    d->front.reset();
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
    d->running = false;
    d->boundPort = 0;
}

bool ServiceSim::isRunning() const
{
    return d->running;
}
uint16_t ServiceSim::port() const
{
    return static_cast<uint16_t>(d->boundPort.load());
}
bool ServiceSim::isTls() const
{
    // The TLS choice outlives stop(), so it counts only together with the running flag.
    return d->tls && d->running;
}
std::string ServiceSim::baseUrl() const
{
    return d->origin();
}
std::string ServiceSim::lastError() const
{
    return d->error;
}

// May be called while requests are being served: the signature checks take a fresh copy through
// credentials(), so a check sees either the old set or the new one, never a mixture.
void ServiceSim::setCredentials(const Credentials& credentials)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->options.credentials = credentials;
}

// The returned id is the handle for removeFault(). New faults go to the end and handle() takes the
// first match, so of two faults for the same path the older one wins until it is removed or used
// up.
int ServiceSim::addFault(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const int id = d->nextFaultId++;
    d->faults.emplace_back(id, fault);
    return id;
}

void ServiceSim::removeFault(int id)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (auto it = d->faults.begin(); it != d->faults.end(); ++it) {
        if (it->first == id) {
            d->faults.erase(it);
            return;
        }
    }
}

void ServiceSim::clearFaults()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->faults.clear();
}

// Returns copies, so the result stays valid while further requests are logged. An empty path
// selects the whole log; otherwise the path must match exactly, without query or wildcard.
std::vector<ServiceSim::LoggedRequest> ServiceSim::requests(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (path.empty())
        return d->log;
    std::vector<LoggedRequest> out;
    for (const LoggedRequest& r : d->log)
        if (r.path == path)
            out.push_back(r);
    return out;
}

std::optional<ServiceSim::LoggedRequest> ServiceSim::lastRequest(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (auto it = d->log.rbegin(); it != d->log.rend(); ++it)
        if (path.empty() || it->path == path)
            return *it;
    return std::nullopt;
}

void ServiceSim::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
}

// Blocks until the log holds at least count matching entries, and returns false if the time runs
// out first. Entries already present count too, so clear the log beforehand to wait for new ones.
// The predicate runs with the mutex held, which is why it reads the log directly instead of
// calling requests().
bool ServiceSim::waitForRequests(size_t count, int timeoutMs, const std::string& path) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    auto enough = [&] {
        if (path.empty())
            return d->log.size() >= count;
        size_t n = 0;
        for (const LoggedRequest& r : d->log)
            n += r.path == path ? 1 : 0;
        return n >= count;
    };
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), enough);
}

// Each successful call creates a new session and leaves the user's earlier ones in place. An
// unknown user and a wrong password give the same empty result.
std::string ServiceSim::signIn(const std::string& userId, const std::string& password)
{
    for (const DemoUser& u : demoUsers()) {
        if (u.userId == userId && u.password == password) {
            const std::string sid = simcrypto::randomHex(16);
            std::lock_guard<std::mutex> lock(d->mutex);
            d->sessions[sid] = userId;
            return sid;
        }
    }
    return std::string();
}

std::string ServiceSim::userOfSession(const std::string& sessionId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->sessions.find(sessionId);
    return it == d->sessions.end() ? std::string() : it->second;
}

// The code is stored with its session, user, application and time of issue, so whoever redeems it
// can check all four. An unknown session gives an empty string and stores nothing.
std::string ServiceSim::issueLoginCode(const std::string& sessionId, const std::string& appId)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->sessions.find(sessionId);
    if (it == d->sessions.end())
        return std::string();
    const std::string code = simcrypto::randomHex(12);
    d->loginCodes[code] = {sessionId, it->second, appId, static_cast<int64_t>(time(nullptr))};
    return code;
}

std::string ServiceSim::dataStoreUser(const std::string& sessionId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->dataStoreLogins.find(sessionId);
    return it == d->dataStoreLogins.end() ? std::string() : it->second;
}

// A user who was never asked and one who granted nothing both give an empty list.
std::vector<std::string> ServiceSim::grants(const std::string& userId,
                                            const std::string& appId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->grantTable.find({userId, appId});
    return it == d->grantTable.end() ? std::vector<std::string>() : it->second;
}

// Replaces the whole list for this user and application; scopes are not merged with those granted
// before.
void ServiceSim::setGrants(const std::string& userId, const std::string& appId,
                           const std::vector<std::string>& scopes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->grantTable[{userId, appId}] = scopes;
}

const std::vector<ServiceSim::DemoUser>& ServiceSim::demoUsers()
{
    // Built once and never changed, so references to it stay valid and no lock is needed. The last
    // id is 2^53 + 1, which a double cannot hold: passing through one turns ...993 into ...992.
    static const std::vector<DemoUser> users = {
        {"10001", "demo10001", "Lin Yue", "female", "/avatars/10001.png"},
        {"10002", "demo10002", "Chen Hao", "male", "/avatars/10002.png"},
        // Above 2^53: shows whether every hop keeps 64-bit ids exact.
        {"9007199254740993", "demobig", "Big Id", "", "/avatars/9007199254740993.png"},
    };
    return users;
}

std::string ServiceSim::md5Hex(const std::string& data)
{
    return simcrypto::md5Hex(data);
}
std::string ServiceSim::sha1Hex(const std::string& data)
{
    return simcrypto::sha1Hex(data);
}
std::string ServiceSim::httpDate(int64_t seconds)
{
    return simcrypto::httpDate(seconds);
}

// Joins the parts without separators, with the content type fixed inside. verifyQel2() computes
// its expected value through this same function, so a change to the order alters both sides
// together.
std::string ServiceSim::qel2Signature(const std::string& secretKey, const std::string& contentMd5,
                                      const std::string& date)
{
    return simcrypto::sha1Hex(secretKey + contentMd5 + "application/x-www-form-urlencoded" + date);
}

// The secret comes last here and the parts are again joined without separators. The body must be
// the exact bytes sent, except that verifyOpenPlat() passes "{}" for an empty one.
std::string ServiceSim::openPlatSign(const std::string& path, const std::string& method,
                                     const std::string& body, const std::string& time,
                                     const std::string& secretKey)
{
    return simcrypto::md5Hex(path + method + body + time + secretKey);
}

bool ServiceSim::makeTestCertificates(const std::string& dir, std::string* error)
{
    return simcrypto::makeTestCertificates(dir, error);
}

// ---------------------------------------------------------------------------------------
// Private: dispatch, faults, log

std::string ServiceSim::Private::origin() const
{
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(boundPort.load());
}

// Returns a copy so that the lock is released before the signature work starts. It takes the mutex
// itself, so it must not be called with the mutex held.
ServiceSim::Credentials ServiceSim::Private::credentials() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return options.credentials;
}

// handle() calls this after releasing the mutex, so a sink may query the simulator without
// deadlock. Several workers can be in here at once, so a sink has to cope with concurrent calls.
void ServiceSim::Private::emitLine(const std::string& line)
{
    if (options.printLog) {
        std::cerr << line << std::endl;
    }
    if (options.logSink)
        options.logSink(line);
}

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

// A stream of zero bytes, gzip-encoded as it is sent, `total` bytes once inflated.
class GzipZeros
{
public:
    explicit GzipZeros(uint64_t total) : left_(total)
    {
        // Adding 16 to the window size of 15 asks zlib for a gzip header and trailer instead of
        // its own format, as the Content-Encoding sent with it requires.
        deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    }
    ~GzipZeros() { deflateEnd(&z_); }
    GzipZeros(const GzipZeros&) = delete;
    GzipZeros& operator=(const GzipZeros&) = delete;

    // The next piece of the encoded stream; empty once it has all been given.
    std::string next()
    {
        static const std::vector<unsigned char> zeros(1 << 20, 0);
        std::string out;
        // Deflate keeps what it has until it has enough: feed it until it gives some.
        while (out.empty() && !finished_) {
            // Feeds at most 1 MiB a turn from one shared block of zeros, so memory use does not
            // grow with the total. For 2.5 MiB the turns are 1, 1 and 0.5 MiB, and the last one,
            // which leaves nothing, switches to Z_FINISH.
            const uint64_t n = std::min<uint64_t>(left_, zeros.size());
            left_ -= n;
            z_.next_in = const_cast<Bytef*>(zeros.data());
            z_.avail_in = static_cast<uInt>(n);
            const int flush = left_ == 0 ? Z_FINISH : Z_NO_FLUSH;
            unsigned char buf[16384];
            int rc = Z_OK;
            do {
                z_.next_out = buf;
                z_.avail_out = sizeof buf;
                rc = deflate(&z_, flush);
                // The loop repeats while the buffer came back full, since more output may be
                // waiting, and when finishing until zlib reports the end of the stream. Leaving
                // earlier would lose input or the gzip trailer.
                out.append(reinterpret_cast<char*>(buf), sizeof buf - z_.avail_out);
            } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
            if (flush == Z_FINISH)
                finished_ = true;
        }
        return out;
    }

private:
    z_stream z_{};
    uint64_t left_;
    bool finished_ = false;
};

// The hostile answers of a fault; false when it asks for none.
bool hostileAnswer(const ServiceSim::Fault& f, httplib::Response& res,
                   const std::function<bool()>& stopped)
{
    // The kinds exclude each other and are tried in a fixed order: redirect, gzip, endless, huge,
    // deep. A fault that sets several gets the first. A redirect without a status of its own uses
    // 302.
    if (!f.redirect.empty()) {
        res.status = f.status > 0 ? f.status : 302;
        res.set_header("Location", f.redirect);
        res.set_content("{\"redirect\":true}", "application/json");
        return true;
    }
    if (f.status > 0)
        res.status = f.status;
    if (f.gzipBombBytes > 0) {
        // Shared ownership is needed because the provider is stored in a copyable std::function
        // and runs after this function has returned, while GzipZeros cannot be copied.
        auto zeros = std::make_shared<GzipZeros>(f.gzipBombBytes);
        res.set_header("Content-Encoding", "gzip");
        // Not a type the server library compresses on its own.
        res.set_chunked_content_provider("application/octet-stream",
                                         [zeros, stopped](size_t, httplib::DataSink& sink) {
                                             if (stopped())
                                                 return false;
                                             const std::string piece = zeros->next();
                                             if (piece.empty()) {
                                                 sink.done();
                                                 return true;
                                             }
                                             return sink.write(piece.data(), piece.size());
                                         });
        return true;
    }
    if (f.endless) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [stopped](size_t offset, httplib::DataSink& sink) {
                                             static const std::string piece(64 * 1024, '0');
                                             if (stopped())
                                                 return false;
                                             // An opening bracket goes out once, at offset 0,
                                             // followed by zeros without end, so a JSON parser
                                             // sees an array that never closes. The stream ends
                                             // when the client goes away or the simulator stops.
                                             if (offset == 0 && !sink.write("[", 1))
                                                 return false;
                                             return sink.write(piece.data(), piece.size());
                                         });
        return true;
    }
    if (f.hugeBodyBytes > 0) {
        // {"code":0,"data":"000…0"}: valid JSON of exactly the length asked for.
        static const std::string head = "{\"code\":0,\"data\":\"";
        static const std::string tail = "\"}";
        // The frame alone takes 18 + 2 = 20 bytes, so smaller requests are raised to 20. With 100,
        // bytes 0 to 17 are the head, 18 to 97 are zeros and 98 to 99 are the tail.
        const uint64_t total = std::max<uint64_t>(f.hugeBodyBytes, head.size() + tail.size());
        res.set_content_provider(
            static_cast<size_t>(total), "application/json",
            [total, stopped](size_t offset, size_t length, httplib::DataSink& sink) {
                if (stopped())
                    return false;
                std::string out;
                // Each call makes at most 256 KiB and computes every byte from its absolute
                // offset, so the body is never held in memory and the pieces may begin anywhere.
                const size_t n = std::min<size_t>(length, 256 * 1024);
                out.reserve(n);
                for (size_t i = offset; i < offset + n; ++i) {
                    if (i < head.size())
                        out += head[i];
                    else if (i >= total - tail.size())
                        out += tail[i - (total - tail.size())];
                    else
                        out += '0';
                }
                return sink.write(out.data(), out.size());
            });
        return true;
    }
    if (f.deepJson > 0) {
        // The arrays are balanced, so a depth of 3 gives "[[[]]]": valid JSON whose only
        // difficulty is its nesting.
        const size_t depth = static_cast<size_t>(f.deepJson);
        res.set_content(std::string(depth, '[') + std::string(depth, ']'), "application/json");
        return true;
    }
    return false;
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

    LoggedRequest entry;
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
        // The front door carries the body of a GET in this header. It is moved back to the body
        // and kept out of the logged headers, as is the placeholder that stands for an empty
        // header value below.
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

    bool haveFault = false;
    Fault fault;
    {
        // Finding and removing a one-shot fault happens under one lock, so two simultaneous
        // requests cannot both use it. The fault is copied because the entry may be erased, and
        // the rest of the function works without the lock.
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (faultMatches(it->second, req.method, req.path)) {
                fault = it->second;
                haveFault = true;
                if (fault.once)
                    faults.erase(it);
                break;
            }
        }
    }

    if (haveFault && fault.delayMs > 0) {
        // A delay combines with whatever else the fault does. Each logged request also signals
        // this condition, but the predicate keeps the wait going until the time is up or stop() is
        // called.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(fault.delayMs),
                         [this] { return stopping; });
    }

    if (haveFault && fault.drop) {
        // Status 0 is the log's mark for a dropped transfer; it is printed as "dropped" further
        // down.
        entry.status = 0;
        // Headers promise a body that never comes: the client sees the transfer cut short.
        res.set_content_provider(64, "application/json",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
    } else if (haveFault && hostileAnswer(fault, res, [this] {
                   // Streaming providers call this after handle() has returned, from the worker
                   // that sends the body, so it takes the lock on each call. It must not be run
                   // with the mutex already held.
                   std::lock_guard<std::mutex> lock(mutex);
                   return stopping;
               })) {
        // answered
    } else if (haveFault && fault.replaceBody) {
        res.status = fault.status > 0 ? fault.status : 200;
        res.set_content(fault.body, fault.contentType);
    } else if (haveFault && fault.status > 0) {
        res.status = fault.status;
        Json::Value body(Json::objectValue);
        body["error"] = "injected fault";
        body["status"] = fault.status;
        res.set_content(toJson(body), "application/json");
    } else {
        // Reached without a fault, or with one that only delays, adds headers or spoils the body.
        // The request is then really processed, so its effects on the simulator remain even if the
        // client cannot read the answer.
        route(req, entry, res);
        if (res.status < 0)
            res.status = 200;
        if (haveFault && fault.malformed)
            res.set_content("{\"status\":0,\"result\":{\"broken\": <not json", "application/json");
        if (haveFault && fault.damage && !res.body.empty()) {
            // Alters every 97th byte from the middle on: for a 200-byte body, those at 100 and
            // 197. XOR with a nonzero value changes each byte touched, while the length stays the
            // same, so only a content check can notice.
            for (size_t i = res.body.size() / 2; i < res.body.size(); i += 97)
                res.body[i] = static_cast<char>(res.body[i] ^ 0x5a);
        }
    }
    if (haveFault) {
        // Extra headers are added to each kind of fault answer, dropped and streamed ones
        // included.
        for (const auto& h : fault.headers)
            res.set_header(h.first.c_str(), h.second);
        // Cookies repeat one header name with different cookie names, as in "c0=v0", "c1=v1". For
        // other headers the number joins the name itself, so "X-A" with a count of 2 gives X-A0
        // and X-A1.
        const bool cookies = lower(fault.floodHeader) == "set-cookie";
        for (int i = 0; i < fault.headerFlood; ++i) {
            const std::string n = std::to_string(i);
            if (cookies)
                res.set_header(fault.floodHeader.c_str(), "c" + n + "=v" + n + "; Path=/");
            else
                res.set_header((fault.floodHeader + n).c_str(), "v" + n);
        }
    }
    // The server library starts with a negative status and sends 200 if nobody sets one; the log
    // records that same 200.
    if (!(haveFault && fault.drop))
        entry.status = res.status < 0 ? 200 : res.status;

    // The line is built before the entry is moved into the log, since the move leaves its
    // signature text unusable.
    std::string line = "[servicesim " + timestamp() + "] " + req.method + " " +
                       redactTarget(req.target) + " -> " +
                       (entry.status ? std::to_string(entry.status) : std::string("dropped"));
    if (entry.signature.scheme != Scheme::None)
        line += std::string(" ") +
                (entry.signature.scheme == Scheme::Qel2 ? "QEL-2" : "open-sign") + "=" +
                (entry.signature.ok ? "ok" : "refused (" + entry.signature.reason + ")");
    if (haveFault)
        line += " [fault]";
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Logging happens before the server library sends the answer, so a client that has its
        // response can already find the request in the log.
        log.push_back(std::move(entry));
    }
    changed.notify_all();
    emitLine(line);
}

// Returns true once it has answered, even with an error, and false for an unknown path or method,
// which handle() turns into a 404.
bool ServiceSim::Private::control(const httplib::Request& req, httplib::Response& res)
{
    Json::Value out(Json::objectValue);
    if (req.path == "/_sim/health") {
        out["status"] = "ok";
    } else if (req.path == "/_sim/fault" && req.method == "POST") {
        Json::Value in;
        // The order of the tests matters: members may be looked up only after the value is known
        // to be an object. A missing path reads as null and is refused as well.
        if (!parseJson(req.body, &in) || !in.isObject() || !in["path"].isString()) {
            res.status = 400;
            res.set_content("{\"error\":\"expected {\\\"path\\\":...}\"}", "application/json");
            return true;
        }
        Fault f;
        f.path = in["path"].asString();
        f.method = in.get("method", "").asString();
        f.delayMs = in.get("delay_ms", 0).asInt();
        f.status = in.get("status", 0).asInt();
        f.malformed = in.get("malformed", false).asBool();
        f.drop = in.get("drop", false).asBool();
        f.damage = in.get("damage", false).asBool();
        f.once = in.get("once", false).asBool();
        // The presence of "body" is what counts, not its content, so an empty string replaces the
        // answer with an empty body.
        if (in.isMember("body")) {
            f.replaceBody = true;
            f.body = in["body"].asString();
            f.contentType = in.get("content_type", "application/json").asString();
        }
        f.gzipBombBytes = in.get("gzip_bomb", 0).asUInt64();
        f.endless = in.get("endless", false).asBool();
        f.hugeBodyBytes = in.get("huge_body", 0).asUInt64();
        f.deepJson = in.get("deep_json", 0).asInt();
        f.headerFlood = in.get("header_flood", 0).asInt();
        f.floodHeader = in.get("flood_header", f.floodHeader).asString();
        f.redirect = in.get("redirect", "").asString();
        if (in["headers"].isObject())
            for (const std::string& name : in["headers"].getMemberNames())
                f.headers.emplace_back(name, in["headers"][name].asString());
        std::lock_guard<std::mutex> lock(mutex);
        // The id is read and then advanced under the same lock, so it belongs to the fault stored
        // on the next line and can be sent back in a DELETE.
        out["id"] = nextFaultId;
        faults.emplace_back(nextFaultId++, f);
    } else if (req.path == "/_sim/fault" && req.method == "DELETE") {
        std::lock_guard<std::mutex> lock(mutex);
        // An id removes one fault, and no id removes them all. The answer is "ok" even if no fault
        // had that id.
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
        // Resets only faults and log; sessions, login codes and grants stay, so signed-in clients
        // keep working between runs.
        std::lock_guard<std::mutex> lock(mutex);
        faults.clear();
        log.clear();
        out["status"] = "ok";
    } else if (req.path == "/_sim/requests" && req.method == "GET") {
        // Printed form: cookies, signatures and codes never leave in the clear.
        std::lock_guard<std::mutex> lock(mutex);
        out["requests"] = Json::Value(Json::arrayValue);
        for (const LoggedRequest& r : log) {
            Json::Value item(Json::objectValue);
            item["method"] = r.method;
            item["target"] = redactTarget(r.target);
            item["status"] = r.status;
            Json::Value headers(Json::objectValue);
            for (const auto& h : r.headers)
                headers[h.first] = isSensitiveName(h.first) ? "<redacted>" : h.second;
            item["headers"] = headers;
            // Only the size of the body is reported, since a body may hold secrets that a check on
            // names would not catch.
            item["body_bytes"] = static_cast<Json::UInt64>(r.body.size());
            if (r.signature.scheme != Scheme::None) {
                item["signature_ok"] = r.signature.ok;
                item["signature_reason"] = r.signature.reason;
            }
            out["requests"].append(item);
        }
    } else {
        return false;
    }
    res.set_content(toJson(out), "application/json");
    return true;
}

// ---------------------------------------------------------------------------------------
// Signatures

ServiceSim::SignatureCheck ServiceSim::Private::verifyQel2(const LoggedRequest& e,
                                                           const std::string& content)
{
    SignatureCheck c;
    c.scheme = Scheme::Qel2;
    // Fills in the result and returns it, so each check can leave in one statement. The first
    // failed check decides the reason, and the checks run from the form of the request towards the
    // signature itself.
    auto refuse = [&c](const std::string& why) {
        c.ok = false;
        c.reason = why;
        return c;
    };
    const Credentials cred = credentials();
    if (cred.cloudAccessId.empty() || cred.cloudSecretKey.empty())
        return refuse("the simulator has no cloud-platform credentials");
    const std::string auth = e.header("Authorization");
    if (!startsWith(auth, "QEL-2:"))
        return refuse("Authorization is not of the QEL-2 scheme");
    // Skips the six characters of "QEL-2:" and splits at the last colon: "QEL-2:a:b:sig" gives the
    // access id "a:b" and the signature "sig", so an id may contain colons.
    const std::string rest = auth.substr(6);
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos)
        return refuse("Authorization lacks the signature");
    const std::string accessId = rest.substr(0, colon), signature = rest.substr(colon + 1);
    if (accessId.empty())
        return refuse("empty access id");
    if (accessId != cred.cloudAccessId)
        return refuse("unknown access id");
    const std::string contentType = e.header("Content-Type");
    // The comparison is exact, so an added charset parameter is refused. The signature includes
    // this fixed string, not the header received.
    if (contentType != "application/x-www-form-urlencoded")
        return refuse("Content-Type is not application/x-www-form-urlencoded");
    // The header must be present even without content, and then its value must be empty, not the
    // MD5 of an empty string.
    if (!e.hasHeader("Content-Md5"))
        return refuse("Content-Md5 missing");
    const std::string contentMd5 = e.header("Content-Md5");
    if (contentMd5 != (content.empty() ? std::string() : simcrypto::md5Hex(content)))
        return refuse("Content-Md5 does not match the signed content");
    const std::string date = e.header("Date");
    int64_t when = 0;
    if (!simcrypto::parseHttpDate(date, &when))
        return refuse("Date is not of the form \"Tue, 05 Mar 2024 09:07:03 GMT\"");
    // The limit applies in both directions, and a difference exactly equal to it is still
    // accepted.
    if (std::llabs(when - static_cast<int64_t>(time(nullptr))) > options.maxClockSkewSeconds)
        return refuse("Date is too far from the simulator's clock");
    // The expected value uses the Date and Content-Md5 texts as received. Both were checked above,
    // so a match ties the signature to this content and to a recent time.
    if (!simcrypto::equalDigests(signature,
                                 ServiceSim::qel2Signature(cred.cloudSecretKey, contentMd5, date)))
        return refuse("wrong signature");
    c.ok = true;
    return c;
}

ServiceSim::SignatureCheck ServiceSim::Private::verifyOpenPlat(const LoggedRequest& e)
{
    SignatureCheck c;
    c.scheme = Scheme::OpenPlat;
    auto refuse = [&c](const std::string& why) {
        c.ok = false;
        c.reason = why;
        return c;
    };
    const Credentials cred = credentials();
    if (cred.openAccessId.empty() || cred.openSecretKey.empty())
        return refuse("the simulator has no open-platform credentials");
    // Presence is checked apart from content, because header() gives an empty string in both cases
    // and the reasons reported would otherwise be wrong.
    if (!e.hasHeader("time") || !e.hasHeader("key") || !e.hasHeader("sign"))
        return refuse("time, key or sign header missing");
    const std::string key = e.header("key"), stamp = e.header("time"), sign = e.header("sign");
    if (key.empty())
        return refuse("empty key");
    if (key != cred.openAccessId)
        return refuse("unknown key");
    // Digits only and at most 12 of them, so stoll below can neither throw nor overflow; signs,
    // spaces and fractions are refused here.
    if (stamp.empty() || stamp.size() > 12 ||
        stamp.find_first_not_of("0123456789") != std::string::npos)
        return refuse("time is not whole seconds since 1970");
    if (std::llabs(std::stoll(stamp) - static_cast<int64_t>(time(nullptr))) >
        options.maxClockSkewSeconds)
        return refuse("time is too far from the simulator's clock");
    // A write without parameters goes out without a body but is signed over "{}".
    const std::string body = e.body.empty() ? std::string("{}") : e.body;
    // Signs the path without its query, so query parameters are not covered by this check.
    if (!simcrypto::equalDigests(
            sign, ServiceSim::openPlatSign(e.path, e.method, body, stamp, cred.openSecretKey)))
        return refuse("wrong signature");
    c.ok = true;
    return c;
}
