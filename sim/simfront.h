#pragma once
// The simulator's listening socket. It passes every connection on to the HTTP server on
// an internal loopback port, ending TLS here when configured, and rewrites the two
// things of a request head that the server library cannot take as sent:
// - a header with an empty value (the library refuses the whole request, yet the
//   plug-in sends "Content-Md5:" empty on purpose), which goes on with a marker value;
// - a body on a GET (the library does not read it and would take it for the next
//   request), which goes on percent-encoded in a header of ours;
// - a '%' in a header value (the library percent-decodes values), which is escaped;
// - a head without a length on a method the library expects a body for.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

namespace simfront
{

// Stand-in value of an empty header, and the header carrying a GET body.
extern const char kEmptyValue[];
extern const char kGetBodyHeader[];
// Marks a "Content-Length: 0" added to a head that had no length.
extern const char kNoLengthHeader[];

class FrontDoor
{
public:
    FrontDoor() = default;
    ~FrontDoor();
    FrontDoor(const FrontDoor&) = delete;
    FrontDoor& operator=(const FrontDoor&) = delete;

    // Empty cert/key: plain HTTP. Binds 127.0.0.1:port (0: any).
    bool start(uint16_t port, uint16_t backendPort, const std::string& certFile,
               const std::string& keyFile, std::string* error);
    void stop();
    uint16_t port() const { return port_; }

private:
    void acceptLoop();
    void serve(int client);

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    uint16_t backendPort_ = 0;
    SSL_CTX* ssl_ = nullptr;
    std::thread acceptThread_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::set<int> clients_; // open client sockets, shut down by stop()
    int active_ = 0;
    bool stopping_ = false;
};

} // namespace simfront
