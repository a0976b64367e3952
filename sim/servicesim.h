#pragma once
// servicesim: a loopback stand-in for the online services the plug-in talks to
// (template service and store, feedback site, financial data store, cloud-platform
// authorize, open platform, CDN). It checks what the real services check (signatures,
// session cookie, methods, bodies), answers from a small built-in data set and injects
// faults on request. Tests link servicesim_lib and run it in-process; the demo runs
// the program.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ServiceSim
{
public:
    // No built-in values: a signature made with an empty id or secret is refused.
    struct Credentials {
        std::string cloudAccessId; // "QEL-2:" scheme, "/oauthapi/v2/authorize"
        std::string cloudSecretKey;
        std::string openAccessId; // "time"/"key"/"sign" headers, "/app/empower"
        std::string openSecretKey;
    };

    // A package of one's own, served as the test package (run mode 7) of an app: a folder,
    // zipped anew at every app-information request, or a zip file as it is.
    struct OwnPackage {
        std::string appId;   // letters, digits, '.', '_', '-'; not a built-in app
        std::string version; // its "appver", as the chooser shows it (same characters)
        std::string path;
    };

    struct Options {
        Credentials credentials;
        // Both set: serve HTTPS with this PEM certificate chain and key.
        std::string certFile;
        std::string keyFile;
        // Extra files served on the CDN route "/cdn/<relative path>" (optional).
        std::string dataDir;
        // Apps of one's own, listed by "/app/info" beside the built-in ones.
        std::vector<OwnPackage> ownPackages;
        // Allowed distance of a signed "Date" or "time" from the simulator's clock.
        int64_t maxClockSkewSeconds = 900;
        // One redacted line per request on stderr.
        bool printLog = false;
        // Receives the same redacted lines (banner excluded), from the server threads.
        std::function<void(const std::string&)> logSink;
    };

    enum class Scheme { None, Qel2, OpenPlat };

    // What the simulator concluded about a request's signature.
    struct SignatureCheck {
        Scheme scheme = Scheme::None; // None: the endpoint takes no signature
        bool ok = false;
        std::string reason; // empty when ok; says which part did not verify
    };

    // One received request, as it arrived (tests inspect it; never printed as is).
    struct LoggedRequest {
        std::string method;
        std::string path;   // decoded path, no query
        std::string query;  // raw query text after '?', empty when none
        std::string target; // raw request target: path and query exactly as sent
        std::vector<std::pair<std::string, std::string>> headers; // sorted by name
        std::string body;
        int status = 0; // HTTP status answered (0: connection dropped)
        SignatureCheck signature;

        // First header of that name, compared case-insensitively; empty when absent.
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const;
        // A query item, percent-decoded; empty when absent.
        std::string queryValue(const std::string& key) const;
        bool hasQueryItem(const std::string& key) const;
    };

    // A fault for requests whose path equals `path`, or starts with it when `path`
    // ends with '*'. Applied in this order: delay, drop, replaced body or status,
    // malformed, damage, headers.
    struct Fault {
        std::string path;
        std::string method;     // empty: any method
        int delayMs = 0;        // wait before answering (cut short by stop())
        int status = 0;         // answer this HTTP status with a small JSON error body
        bool malformed = false; // answer a body that is not JSON
        bool drop = false;      // send the headers, then close without the body
        bool damage = false;    // flip bytes of the real answer (a damaged download)
        bool once = false;      // removed after it fired once
        // Answer this body instead of the endpoint's (status 200 unless `status` is set),
        // e.g. a JSON reply that is not an object, or a huge one.
        bool replaceBody = false;
        std::string body;
        std::string contentType = "application/json";
        // Extra answer headers, names sent exactly as given.
        std::vector<std::pair<std::string, std::string>> headers;

        // Hostile answers; each replaces the endpoint's answer (status 200 unless set).
        // A chunked gzip body that inflates to this many zero bytes.
        uint64_t gzipBombBytes = 0;
        // A chunked JSON body that never ends, sent as fast as the client reads.
        bool endless = false;
        // A JSON body of exactly this many bytes, with its Content-Length.
        uint64_t hugeBodyBytes = 0;
        // A JSON body of this many nested arrays.
        int deepJson = 0;
        // This many more header lines: "Set-Cookie" ones when floodHeader is that name,
        // else each of its own name floodHeader + number.
        int headerFlood = 0;
        std::string floodHeader = "X-Flood-";
        // Answer `status` (302 unless set) with this Location and a small body.
        std::string redirect;
    };

    // Accounts of the host's sign-in (POST "/account/v1/signin"); demo data, not secrets.
    struct DemoUser {
        std::string userId; // decimal
        std::string password;
        std::string nickname;
        std::string gender;
        std::string avatar; // path on the simulator, e.g. "/avatars/10001.png"
    };

    ServiceSim();
    explicit ServiceSim(Options options);
    ~ServiceSim();
    ServiceSim(const ServiceSim&) = delete;
    ServiceSim& operator=(const ServiceSim&) = delete;

    // Binds 127.0.0.1 only; port 0 picks a free one. Runs on its own threads.
    bool start(uint16_t port = 0);
    void stop(); // joins the server thread; safe to call twice
    bool isRunning() const;
    uint16_t port() const;
    bool isTls() const;
    std::string baseUrl() const; // "http://127.0.0.1:N" or "https://127.0.0.1:N"
    std::string lastError() const;

    void setCredentials(const Credentials& credentials);

    int addFault(const Fault& fault); // returns an id for removeFault
    void removeFault(int id);
    void clearFaults();

    // Received requests, oldest first; with a path only those whose path equals it.
    std::vector<LoggedRequest> requests(const std::string& path = std::string()) const;
    std::optional<LoggedRequest> lastRequest(const std::string& path = std::string()) const;
    void clearRequests();
    // Blocks until at least `count` requests (for `path`, when given) were answered.
    bool waitForRequests(size_t count, int timeoutMs,
                         const std::string& path = std::string()) const;

    // Server state, for tests that need to set up or look at it directly.
    std::string signIn(const std::string& userId, const std::string& password); // session id or ""
    std::string userOfSession(const std::string& sessionId) const;              // "" when unknown
    std::string issueLoginCode(const std::string& sessionId,
                               const std::string& appId);          // "" when no session
    std::string dataStoreUser(const std::string& sessionId) const; // bound by "/user/v1/login"
    std::vector<std::string> grants(const std::string& userId, const std::string& appId) const;
    void setGrants(const std::string& userId, const std::string& appId,
                   const std::vector<std::string>& scopes);
    static const std::vector<DemoUser>& demoUsers();

    // The digests the plug-in computes, for tests and for the verifier.
    static std::string md5Hex(const std::string& data);
    static std::string sha1Hex(const std::string& data);
    // "Tue, 05 Mar 2024 09:07:03 GMT", English names whatever the locale.
    static std::string httpDate(int64_t secondsSinceEpoch);
    // SHA-1 over secret, content MD5, "application/x-www-form-urlencoded" and date.
    static std::string qel2Signature(const std::string& secretKey, const std::string& contentMd5,
                                     const std::string& date);
    // MD5 over path, method, body, time and secret.
    static std::string openPlatSign(const std::string& path, const std::string& method,
                                    const std::string& body, const std::string& time,
                                    const std::string& secretKey);

    // Writes ca.pem, ca.key, server.pem and server.key (for 127.0.0.1 and localhost,
    // signed by the CA) into `dir`, which must exist. Keys are owner-readable only.
    static bool makeTestCertificates(const std::string& dir, std::string* error = nullptr);

    class Private;

private:
    std::unique_ptr<Private> d;
};
