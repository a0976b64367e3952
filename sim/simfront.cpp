/*
 * Relays TCP connections from a loopback port to the backend server, with TLS towards the client
 * if a certificate was given. One thread accepts, and each connection gets a detached thread that
 * pumps bytes both ways. Client bytes pass through a rewriter that keeps its place between reads,
 * while answers go back unchanged. The accept thread, the connection threads and stop() share the
 * client set, the running count and the stop flag under one mutex. Stopping wakes the accept
 * thread, joins it, waits for the count to reach zero and only then frees what the threads were
 * using.
 */
#include "simfront.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace simfront
{

const char kEmptyValue[] = "x-servicesim-empty-value";
const char kGetBodyHeader[] = "X-Servicesim-Get-Body";
const char kNoLengthHeader[] = "X-Servicesim-No-Length";

namespace
{

// Bounds how much of an unfinished head is held in memory.
const size_t kMaxHead = 64 * 1024;

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 0x7f have where char is signed.
std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Makes any bytes fit on one header line, line breaks included: {"a":1} becomes %7B%22a%22%3A1%7D.
std::string percentEncode(const std::string& s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Loops because send may take only part of the data. False means the peer is gone or the write
// failed, and some bytes may already be out. MSG_NOSIGNAL covers the plain path only; the TLS path
// relies on the signal mask set in serve().
bool writeAll(int fd, SSL* ssl, const char* data, size_t size)
{
    while (size > 0) {
        const int n = ssl ? SSL_write(ssl, data, static_cast<int>(size))
                          : static_cast<int>(send(fd, data, size, MSG_NOSIGNAL));
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Splits the client's byte stream into requests and rewrites each head.
class RequestRewriter
{
public:
    // Returns the bytes to pass on for `in`.
    std::string feed(const char* in, size_t size)
    {
        // Input may be cut anywhere, so one call can yield several requests, part of one, or
        // nothing yet. An empty result is not an error.
        std::string out;
        size_t i = 0;
        while (i < size) {
            if (mode_ == Mode::Pass) {
                out.append(in + i, size - i);
                break;
            }
            if (mode_ == Mode::Body) {
                // Never takes more than the body still needs: with 5 bytes remaining and 8 at
                // hand, 5 are body and the other 3 start the next head.
                const size_t n = std::min(static_cast<size_t>(remaining_), size - i);
                if (dropBody_)
                    stashed_.append(in + i, n);
                else
                    out.append(in + i, n);
                remaining_ -= n;
                i += n;
                if (remaining_ == 0) {
                    // The held-back head goes out now, before any byte of the next request, which
                    // keeps requests in order.
                    if (dropBody_)
                        out += finishGetHead();
                    mode_ = Mode::Head;
                }
                continue;
            }
            // Going byte by byte finds the blank line even when its four characters arrive in
            // different reads.
            head_ += in[i++];
            if (head_.size() >= 4 && head_.compare(head_.size() - 4, 4, "\r\n\r\n") == 0) {
                out += rewriteHead();
                head_.clear();
            } else if (head_.size() > kMaxHead) {
                // Not ours to judge: the server answers what it makes of it.
                out += head_;
                head_.clear();
                mode_ = Mode::Pass;
            }
        }
        return out;
    }

private:
    // Head collects up to the blank line, Body counts down remaining_, and Pass copies everything.
    // Pass is final for the connection.
    enum class Mode { Head, Body, Pass };

    // Rewrites the complete head in head_ and sets the mode for the bytes that follow. An empty
    // return means the head is held back until its body has been read.
    std::string rewriteHead()
    {
        std::vector<std::string> lines;
        size_t start = 0;
        // Stopping two bytes short leaves out the final blank line. "GET / HTTP/1.1" with its
        // blank line is 18 bytes: the line ends at 14, start becomes 16, and the loop ends with
        // one line.
        while (start < head_.size() - 2) {
            const size_t end = head_.find("\r\n", start);
            lines.push_back(head_.substr(start, end - start));
            start = end + 2;
        }
        long long length = 0;
        bool chunked = false, hasLength = false;
        const std::string method = lines.empty() ? "" : lines[0].substr(0, lines[0].find(' '));
        std::string out;
        for (size_t n = 0; n < lines.size(); ++n) {
            std::string line = lines[n];
            // The request line is left alone, since a ':' or '%' in its URL is not a header
            // matter.
            if (n > 0) {
                const size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    const std::string name = lower(line.substr(0, colon));
                    const std::string value = line.substr(colon + 1);
                    if (value.find_first_not_of(" \t") == std::string::npos) {
                        line = line.substr(0, colon) + ": " + kEmptyValue;
                    } else if (value.find('%') != std::string::npos) {
                        // The library percent-decodes header values: escape the '%' so
                        // the handler sees the value as sent.
                        std::string escaped;
                        // For example "a%20b" goes out as "a%2520b", which decodes back to
                        // "a%20b".
                        for (char c : value)
                            escaped += c == '%' ? std::string("%25") : std::string(1, c);
                        line = line.substr(0, colon + 1) + escaped;
                    }
                    if (name == "content-length") {
                        length = atoll(value.c_str());
                        hasLength = true;
                    }
                    if (name == "transfer-encoding" &&
                        lower(value).find("chunked") != std::string::npos)
                        chunked = true;
                }
            }
            lines[n] = line;
        }
        // A GET with a length of zero has nothing to carry over and takes the ordinary path below.
        dropBody_ = (method == "GET" || method == "HEAD") && length > 0 && !chunked;
        if (dropBody_) {
            // The head goes out once the body has been read into a header.
            pendingLines_ = lines;
            stashed_.clear();
            remaining_ = length;
            mode_ = Mode::Body;
            return std::string();
        }
        for (const std::string& line : lines)
            out += line + "\r\n";
        // No length and not chunked means no body; the library would wait for one on
        // POST, PUT and DELETE until the connection closed.
        if (!hasLength && !chunked)
            out += std::string("Content-Length: 0\r\n") + kNoLengthHeader + ": 1\r\n";
        out += "\r\n";
        // Chunk sizes are not parsed here, so the end of this body can't be found, and later
        // requests on the connection go through without rewriting.
        if (chunked) {
            mode_ = Mode::Pass;
        } else if (length > 0) {
            // Entered only with a positive length; a request without a body leaves the mode at
            // Head for the next one.
            remaining_ = length;
            mode_ = Mode::Body;
        }
        return out;
    }

    // Sends the held head with the body moved into a header. The old Content-Length has to go,
    // because no body bytes follow any more.
    std::string finishGetHead()
    {
        std::string out;
        for (const std::string& line : pendingLines_) {
            if (lower(line.substr(0, 15)) == "content-length:")
                continue;
            out += line + "\r\n";
        }
        // Each byte can grow to three characters, so the header value stays within 12288.
        if (stashed_.size() <= 4096)
            out += std::string(kGetBodyHeader) + ": " + percentEncode(stashed_) + "\r\n";
        out += "\r\n";
        pendingLines_.clear();
        stashed_.clear();
        dropBody_ = false;
        return out;
    }

    Mode mode_ = Mode::Head;
    std::string head_;
    // Body bytes still to come; above zero whenever feed() is in Body mode.
    long long remaining_ = 0;
    // True from the moment a GET or HEAD head is held back until finishGetHead() has sent it; the
    // body goes to stashed_ meanwhile.
    bool dropBody_ = false;
    std::vector<std::string> pendingLines_;
    std::string stashed_;
};

} // namespace

// Needed even after a failed start, which leaves what it had opened in the members. Destroying a
// joinable thread would also end the process.
FrontDoor::~FrontDoor()
{
    stop();
}

// On false, *error holds the reason, so error must not be null. Call stop() before starting again:
// assigning over a thread that is still joinable ends the process.
bool FrontDoor::start(uint16_t port, uint16_t backendPort, const std::string& certFile,
                      const std::string& keyFile, std::string* error)
{
    backendPort_ = backendPort;
    if (!certFile.empty()) {
        ssl_ = SSL_CTX_new(TLS_server_method());
        if (!ssl_ || SSL_CTX_use_certificate_chain_file(ssl_, certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ssl_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ssl_) != 1) {
            *error = "cannot load the TLS certificate or key";
            return false;
        }
        SSL_CTX_set_min_proto_version(ssl_, TLS1_2_VERSION);
    }
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    // Lets a restart bind the same port while old connections are still in TIME_WAIT.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // loopback only
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 256) != 0) {
        *error = "cannot bind 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno);
        return false;
    }
    // With port 0 the kernel picks one, so the real number is read back for port().
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Must exist before the accept thread starts, which polls its read end.
    if (pipe2(wakePipe_, O_CLOEXEC) != 0) {
        *error = "cannot make a pipe";
        return false;
    }
    stopping_ = false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

// The order of the steps matters. A repeated call, or one without a start, finds no thread, no
// clients and closed descriptors, and does nothing.
void FrontDoor::stop()
{
    {
        // Sockets leave clients_ and are closed under this same lock, so no number here can belong
        // to a descriptor opened since. The shutdown wakes connection threads blocked on their
        // client.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (int fd : clients_)
            shutdown(fd, SHUT_RDWR);
    }
    if (wakePipe_[1] >= 0) {
        // The accept thread waits without a timeout, and this byte is what wakes it.
        const char c = 0;
        (void)!write(wakePipe_[1], &c, 1);
    }
    // Joined first, so that active_ can't rise again during the wait below.
    if (acceptThread_.joinable())
        acceptThread_.join();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Connection threads are detached, so the count stands in for joining them. One whose
        // client has closed still runs until the backend closes or a write fails.
        idle_.wait(lock, [this] { return active_ == 0; });
    }
    for (int* fd : {&listenFd_, &wakePipe_[0], &wakePipe_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    if (ssl_)
        SSL_CTX_free(ssl_);
    ssl_ = nullptr;
}

void FrontDoor::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        // After EINTR both revents are still zero, so the loop comes round again.
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Held from the flag check to the count, so stop() either sees this client in the set or
        // has already set the flag and the client is closed here.
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            close(client);
            return;
        }
        clients_.insert(client);
        // Counted before the thread exists; otherwise stop() could see zero and free members the
        // new thread is about to use.
        ++active_;
        std::thread([this, client] { serve(client); }).detach();
    }
}

// Runs one connection from handshake to close. Every way out of the loop leads to the cleanup at
// the end, which stop() depends on.
void FrontDoor::serve(int client)
{
    // TLS writes go through write(2): a client gone mid-answer must give EPIPE here, not
    // a SIGPIPE that ends the process the simulator runs in.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const int yes = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    SSL* ssl = nullptr;
    int backend = -1;
    bool ok = true;
    if (ssl_) {
        ssl = SSL_new(ssl_);
        SSL_set_fd(ssl, client);
        ok = SSL_accept(ssl) == 1; // an untrusting client ends the handshake here
    }
    if (ok) {
        backend = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        setsockopt(backend, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        sockaddr_in addr;
        memset(&addr, 0, sizeof addr);
        addr.sin_family = AF_INET;
        addr.sin_port = htons(backendPort_);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok = connect(backend, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    // One per connection, because it remembers how far into a request the stream is.
    RequestRewriter rewriter;
    bool clientOpen = true;
    char buf[16384];
    while (ok) {
        // Bytes OpenSSL has already decrypted no longer show on the socket, so poll could sleep
        // while a request sits in its buffer.
        const bool pending = ssl && clientOpen && SSL_pending(ssl) > 0;
        // poll ignores a descriptor of -1. A closed client left in the set would be reported ready
        // every time and make the loop spin.
        pollfd fds[2] = {{clientOpen ? client : -1, POLLIN, 0}, {backend, POLLIN, 0}};
        if (!pending && poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (pending || (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const int n = ssl ? SSL_read(ssl, buf, sizeof buf)
                              : static_cast<int>(recv(client, buf, sizeof buf, 0));
            // Acknowledge at once: a client that writes a request's headers and body
            // separately (Qt does) holds the body back until the headers are acked,
            // and a delayed ack costs 40 ms a request. Linux clears the flag again.
            setsockopt(client, IPPROTO_TCP, TCP_QUICKACK, &yes, sizeof yes);
            if (n <= 0) {
                // The client is done sending; let the answers in flight still reach it.
                clientOpen = false;
                // Closes only the sending half: the server sees the end of the requests, and its
                // answers can still be read.
                shutdown(backend, SHUT_WR);
            } else {
                const std::string out = rewriter.feed(buf, static_cast<size_t>(n));
                if (!out.empty() && !writeAll(backend, nullptr, out.data(), out.size()))
                    break;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = recv(backend, buf, sizeof buf, 0);
            if (n <= 0)
                break; // the server closed: so does the client's connection
            if (!writeAll(client, ssl, buf, static_cast<size_t>(n)))
                break;
        }
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    if (backend >= 0)
        close(backend);
    // Erasing and closing under one lock keeps stop() from shutting down a number that has been
    // reused.
    std::lock_guard<std::mutex> lock(mutex_);
    clients_.erase(client);
    close(client);
    // Comes last, since once the count is zero stop() may return and the object may be destroyed.
    if (--active_ == 0)
        idle_.notify_all();
}

} // namespace simfront
