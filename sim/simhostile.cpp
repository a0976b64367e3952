#include "simhostile.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace simhostile
{

namespace
{

// A stream of zero bytes, gzip-encoded as it is sent, `total` bytes once
// inflated.
class GzipZeros
{
public:
    explicit GzipZeros(uint64_t total) : left_(total)
    {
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
        // Deflate keeps what it has until it has enough: feed it until it gives
        // some.
        while (out.empty() && !finished_) {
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

void gzipBomb(uint64_t bytes, httplib::Response& res, const std::function<bool()>& stopped)
{
    auto zeros = std::make_shared<GzipZeros>(bytes);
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
}

void endless(httplib::Response& res, const std::function<bool()>& stopped)
{
    res.set_chunked_content_provider("application/octet-stream",
                                     [stopped](size_t offset, httplib::DataSink& sink) {
                                         static const std::string piece(64 * 1024, '0');
                                         if (stopped())
                                             return false;
                                         if (offset == 0 && !sink.write("[", 1))
                                             return false;
                                         return sink.write(piece.data(), piece.size());
                                     });
}

// {"code":0,"data":"000…0"}: valid JSON of exactly the length asked for.
void hugeBody(uint64_t bytes, httplib::Response& res, const std::function<bool()>& stopped)
{
    static const std::string head = "{\"code\":0,\"data\":\"";
    static const std::string tail = "\"}";
    const uint64_t total = std::max<uint64_t>(bytes, head.size() + tail.size());
    res.set_content_provider(
        static_cast<size_t>(total), "application/json",
        [total, stopped](size_t offset, size_t length, httplib::DataSink& sink) {
            if (stopped())
                return false;
            std::string out;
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
}

} // namespace

bool answer(const ServiceSim::Fault& f, httplib::Response& res,
            const std::function<bool()>& stopped)
{
    if (!f.redirect.empty()) {
        res.status = f.status > 0 ? f.status : 302;
        res.set_header("Location", f.redirect);
        res.set_content("{\"redirect\":true}", "application/json");
        return true;
    }
    if (f.status > 0)
        res.status = f.status;
    if (f.gzipBombBytes > 0)
        gzipBomb(f.gzipBombBytes, res, stopped);
    else if (f.endless)
        endless(res, stopped);
    else if (f.hugeBodyBytes > 0)
        hugeBody(f.hugeBodyBytes, res, stopped);
    else if (f.deepJson > 0)
        res.set_content(std::string(static_cast<size_t>(f.deepJson), '[') +
                            std::string(static_cast<size_t>(f.deepJson), ']'),
                        "application/json");
    else
        return false;
    return true;
}

} // namespace simhostile
