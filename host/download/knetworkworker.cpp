// The network side of the download manager, on its own thread (knetworkworker.h says
// why). Invariants: each job has one Running record from start to its one ended()
// report; the body is bounded by what it decodes to, never by what arrives; the
// decoder is made from the headers of the answer the first body bytes belong to and
// made afresh after each redirect; an abort is queued, as Qt's reply does not take one
// from inside its own signals.

#include "knetworkworker.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSaveFile>
#include <QSslError>

#include <zlib.h>

#include <climits>

namespace
{

// Requests carry exactly the Cookie header their caller set; this jar neither
// remembers nor adds anything.
class KNoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Reads more per turn would only grow Qt's buffer: a body is taken as it arrives.
const qint64 kReadBufferSize = 1024 * 1024;

bool isRedirect(const QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && status < 400;
}

} // namespace

// gzip and deflate bodies, inflated in pieces, so that a bound on the decoded size holds
// however well the body compresses.
class KBodyDecoder
{
public:
    enum Kind { Identity, Gzip, Deflate };

    ~KBodyDecoder()
    {
        if (m_open)
            inflateEnd(&m_z);
    }

    static Kind kindOf(const QByteArray& contentEncoding)
    {
        const QByteArray e = contentEncoding.trimmed().toLower();
        if (e == "gzip" || e == "x-gzip")
            return Gzip;
        if (e == "deflate")
            return Deflate;
        return Identity; // identity, or one we did not ask for: passed on as sent
    }

    void begin(Kind kind) { m_kind = kind; }
    bool isIdentity() const { return m_kind == Identity; }
    // Whether the encoded stream came to its end.
    bool isComplete() const { return m_kind == Identity || m_ended; }

    // Hands each decoded piece to sink; false when the input is not of the encoding or
    // sink said stop.
    template <typename Sink> bool feed(const char* data, qint64 size, Sink&& sink)
    {
        if (m_kind == Identity)
            return sink(data, size);
        if (!m_open && !open(data, size))
            return false;
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_z.avail_in = uInt(size);
        unsigned char out[64 * 1024];
        while (m_z.avail_in > 0) {
            if (m_ended) {
                // Another gzip member follows; anything else after the end is ignored.
                if (m_kind != Gzip || m_z.next_in[0] != 0x1f)
                    return true;
                inflateReset(&m_z);
                m_ended = false;
            }
            m_z.next_out = out;
            m_z.avail_out = sizeof out;
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return false;
            const qint64 produced = qint64(sizeof out - m_z.avail_out);
            if (produced > 0 && !sink(reinterpret_cast<const char*>(out), produced))
                return false;
            if (rc == Z_STREAM_END)
                m_ended = true;
            else if (rc == Z_BUF_ERROR && produced == 0)
                break;
        }
        return true;
    }

private:
    bool open(const char* data, qint64 size)
    {
        int windowBits = 15 + 16; // gzip
        if (m_kind == Deflate) {
            // "deflate" is meant to be zlib-wrapped, but some servers send it raw.
            const bool zlibHeader = size >= 2 && (uchar(data[0]) & 0x0f) == 8 &&
                                    ((uchar(data[0]) << 8) | uchar(data[1])) % 31 == 0;
            windowBits = zlibHeader ? 15 : -15;
        }
        m_z = z_stream();
        m_open = inflateInit2(&m_z, windowBits) == Z_OK;
        return m_open;
    }

    Kind m_kind = Identity;
    z_stream m_z{};
    bool m_open = false;
    bool m_ended = false;
};

// The encoding of an answer's body by its header. A gzip body starts with its magic
// number: without it, a header equal to that of the redirect just followed is the
// redirect's, left over (Qt 5.15 now and then keeps it for an answer that has none).
KBodyDecoder::Kind bodyEncoding(const QByteArray& header, const QByteArray& redirectEncoding,
                                const QByteArray& firstBytes)
{
    const KBodyDecoder::Kind kind = KBodyDecoder::kindOf(header);
    if (kind == KBodyDecoder::Gzip && !firstBytes.startsWith("\x1f\x8b") &&
        !redirectEncoding.isEmpty() && header == redirectEncoding)
        return KBodyDecoder::Identity;
    return kind;
}

struct KNetworkWorker::Running {
    KNetworkJob job;
    QNetworkReply* reply = nullptr;
    std::unique_ptr<QSaveFile> file;
    std::unique_ptr<KBodyDecoder> decoder; // made with the first bytes of the body
    QByteArray redirectEncoding;           // of the last redirect answer (bodyEncoding)
    QByteArray body;
    qint64 rawBytes = 0;     // as they came off the wire
    qint64 decodedBytes = 0; // as the caller gets them
    KNetworkOutcome::Abort abort = KNetworkOutcome::None;
    QString sslError;
};

KNetworkWorker::KNetworkWorker()
{
    qRegisterMetaType<KNetworkOutcome>("KNetworkOutcome");
}

KNetworkWorker::~KNetworkWorker()
{
    const auto running = m_running;
    m_running.clear();
    for (Running* r : running) {
        r->reply->disconnect(this);
        r->reply->abort();
        delete r->reply;
        if (r->file)
            r->file->cancelWriting();
        delete r;
    }
    delete m_nam;
}

void KNetworkWorker::clearConnectionCache()
{
    if (m_nam)
        m_nam->clearConnectionCache();
}

void KNetworkWorker::start(const KNetworkJob& job)
{
    if (!m_nam) { // made here, so that it belongs to this thread
        m_nam = new QNetworkAccessManager;
        m_nam->setCookieJar(new KNoCookieJar(m_nam));
        // Never to another origin: that would take the session cookie and the body along.
        m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    auto* r = new Running;
    r->job = job;
    if (!job.savePath.isEmpty()) {
        r->file = std::make_unique<QSaveFile>(job.savePath);
        if (!r->file->open(QIODevice::WriteOnly)) {
            KNetworkOutcome outcome;
            outcome.id = job.id;
            outcome.attempt = job.attempt;
            outcome.abort = KNetworkOutcome::FileError;
            outcome.fileError = r->file->errorString();
            delete r;
            emit ended(outcome);
            return;
        }
    }
    r->reply = job.verb.isEmpty() ? m_nam->get(job.request)
                                  : m_nam->sendCustomRequest(job.request, job.verb, job.body);
    r->reply->setReadBufferSize(kReadBufferSize);
    m_running.insert(job.id, r);
    QNetworkReply* reply = r->reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, r] { onMetaData(r); });
    connect(reply, &QNetworkReply::readyRead, this, [this, r] { onReadyRead(r); });
    // A redirect within the origin was followed: what counts is the next answer.
    connect(reply, &QNetworkReply::redirected, this, [r] {
        r->decoder.reset();
        r->body.clear();
        r->rawBytes = 0;
        r->decodedBytes = 0;
    });
    connect(reply, &QNetworkReply::finished, this, [this, r] { onFinished(r); });
    connect(reply, &QNetworkReply::sslErrors, this, [r](const QList<QSslError>& errors) {
        if (!errors.isEmpty())
            r->sslError = errors.first().errorString();
    });
}

void KNetworkWorker::abort(TASKID id)
{
    Running* r = m_running.take(id);
    if (!r)
        return;
    r->reply->disconnect(this);
    r->reply->abort();
    r->reply->deleteLater();
    if (r->file)
        r->file->cancelWriting();
    KNetworkOutcome outcome;
    outcome.id = id;
    outcome.attempt = r->job.attempt;
    outcome.abort = KNetworkOutcome::Cancelled;
    delete r;
    emit ended(outcome);
}

void KNetworkWorker::onMetaData(Running* r)
{
    if (r->abort)
        return;
    if (isRedirect(r->reply))
        r->redirectEncoding = r->reply->rawHeader("Content-Encoding");
    const auto headers = r->reply->rawHeaderPairs();
    qint64 headerBytes = 0;
    int headerLines = 0;
    for (const auto& h : headers) {
        headerBytes += h.first.size() + h.second.size() + 4;
        headerLines += 1 + h.second.count('\n'); // Qt joins Set-Cookie lines with '\n'
    }
    if (headerLines > kMaxHeaderLines || headerBytes > kMaxHeaderBytes) {
        stop(r, KNetworkOutcome::TooManyHeaders);
        return;
    }
    // A body announced larger than allowed is not waited for.
    bool ok = false;
    const qint64 length = r->reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    const bool encoded =
        r->job.decode &&
        KBodyDecoder::kindOf(r->reply->rawHeader("Content-Encoding")) != KBodyDecoder::Identity;
    if (ok && !encoded && length > r->job.maxBody && !isRedirect(r->reply))
        stop(r, KNetworkOutcome::TooLarge);
}

bool KNetworkWorker::take(Running* r, const char* data, qint64 size)
{
    r->decodedBytes += size;
    if (r->decodedBytes > r->job.maxBody) {
        r->abort = KNetworkOutcome::TooLarge;
        return false;
    }
    if (r->file) {
        if (r->file->write(data, size) != size) {
            r->abort = KNetworkOutcome::FileError;
            return false;
        }
        return true;
    }
    r->body.append(data, int(size));
    return true;
}

void KNetworkWorker::onReadyRead(Running* r)
{
    if (r->abort)
        return;
    const QByteArray chunk = r->reply->readAll();
    if (chunk.isEmpty())
        return;
    r->rawBytes += chunk.size();
    if (!r->decoder) {
        // The headers now are those of the answer the body belongs to.
        r->decoder = std::make_unique<KBodyDecoder>();
        if (r->job.decode)
            r->decoder->begin(
                bodyEncoding(r->reply->rawHeader("Content-Encoding"), r->redirectEncoding, chunk));
        // Room for an announced body within the bound at once: growing by appends copies
        // it several times and leaves up to twice its size held until the caller is done.
        bool ok = false;
        const qint64 length = r->reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (!r->file && r->decoder->isIdentity() && ok && length > 0 && length <= r->job.maxBody &&
            length < INT_MAX)
            r->body.reserve(int(length));
    }
    const bool ok =
        r->decoder->feed(chunk.constData(), chunk.size(),
                         [this, r](const char* data, qint64 size) { return take(r, data, size); });
    if (!ok)
        stop(r, r->abort ? r->abort : KNetworkOutcome::Undecodable);
}

void KNetworkWorker::stop(Running* r, KNetworkOutcome::Abort why)
{
    r->abort = why;
    r->body.clear(); // no use for a part: free it now
    // On the next turn: Qt's reply does not take an abort from inside its own signals
    // well. Meanwhile at most its read buffer fills; finished() follows and reports.
    QMetaObject::invokeMethod(r->reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void KNetworkWorker::onFinished(Running* r)
{
    if (!r->abort)
        onReadyRead(r); // what is left in the buffer
    m_running.remove(r->job.id);
    QNetworkReply* reply = r->reply;
    reply->disconnect(this);
    reply->deleteLater();

    KNetworkOutcome outcome;
    outcome.id = r->job.id;
    outcome.attempt = r->job.attempt;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    outcome.statusCode = status.isValid() ? status.toInt() : 0;
    outcome.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (r->abort != KNetworkOutcome::TooManyHeaders)
        outcome.rawHeaders = reply->rawHeaderPairs();
    outcome.networkError = reply->error();
    outcome.abort = r->abort;
    outcome.sslError = r->sslError;
    if (!r->abort && outcome.networkError == QNetworkReply::NoError) {
        // Qt can end a reply whose connection closed early without an error. The bytes
        // counted are those of the wire, so a compressed answer is checked too.
        bool ok = false;
        const qint64 promised = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        outcome.cutShort =
            (ok && r->rawBytes < promised) || (r->decoder && !r->decoder->isComplete());
    }
    finish(r, outcome);
    delete r;
    emit ended(outcome);
}

void KNetworkWorker::finish(Running* r, KNetworkOutcome& outcome)
{
    if (!r->file) {
        outcome.body = std::move(r->body);
        return;
    }
    const bool whole = !outcome.abort && outcome.networkError == QNetworkReply::NoError &&
                       !outcome.cutShort && outcome.statusCode >= 200 && outcome.statusCode < 300;
    if (!whole) {
        if (outcome.abort == KNetworkOutcome::FileError)
            outcome.fileError = r->file->errorString();
        r->file->cancelWriting();
        return;
    }
    if (!r->file->commit()) {
        outcome.abort = KNetworkOutcome::FileError;
        outcome.fileError = r->file->errorString();
    }
}
