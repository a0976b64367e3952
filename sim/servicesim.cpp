// ServiceSim's own interface: starting and stopping, faults, the request log
// and the server state tests set up or look at. The endpoints live in the
// sim*.cpp files.

#include "servicesim.h"

#include "servicesim_p.h"
#include "simcrypto.h"
#include "simfront.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>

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
    if (d->running)
        return true;
    d->error.clear();
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = false;
    }
    if (!d->checkOwnPackages(&d->error))
        return false;
    d->tls = !d->options.certFile.empty() && !d->options.keyFile.empty();
    // Plain HTTP on an internal loopback port; the front door owns the public
    // one.
    d->server = std::make_unique<httplib::Server>();
    httplib::Server& s = *d->server;
    // Enough workers for many transfers in flight; long keep-alive for sequential
    // ones.
    s.new_task_queue = [] { return new httplib::ThreadPool(64); };
    s.set_keep_alive_max_count(100000);
    s.set_tcp_nodelay(true); // headers and body go out as separate writes
    s.set_keep_alive_timeout(30);
    s.set_payload_max_length(64 * 1024 * 1024);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        d->handle(req, res);
    };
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
    d->thread = std::thread([this] { d->server->listen_after_bind(); });
    // The library's stop() does nothing before its accept loop runs: wait for it,
    // so a stop() right after start() cannot leave the thread running for ever.
    for (int i = 0; i < 5000 && !d->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    d->front = std::make_unique<simfront::FrontDoor>();
    if (!d->front->start(port, static_cast<uint16_t>(backend), d->tls ? d->options.certFile : "",
                         d->tls ? d->options.keyFile : "", &d->error)) {
        d->front.reset();
        d->server->stop();
        d->thread.join();
        d->server.reset();
        return false;
    }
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
// Private: shared by the endpoints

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
