#include "datastore/khttpaccess.h"

namespace tmplhost
{

namespace
{

// Qt can end a reply whose connection closed before the promised Content-Length without
// an error: such an answer is cut short. (A compressed answer's length is that of the
// encoded bytes, so it cannot be compared.)
bool cutShort(const QNetworkReply* reply, qint64 received)
{
    bool ok = false;
    const qint64 promised = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return ok && received < promised && !reply->hasRawHeader("Content-Encoding");
}

} // namespace

KHttpAccess::KHttpAccess(QNetworkReply* reply, IKJsCallback* callback, int timeoutMs)
    : QObject(nullptr), m_timer(), m_reply(reply), m_callback(callback), m_timeout(timeoutMs)
{
    qRegisterMetaType<tmplhost::KHttpAccess*>();
    if (m_callback)
        m_callback->AddRef();
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(onTimeout()));
    if (m_reply) {
        connect(m_reply, SIGNAL(finished()), this, SLOT(onDone()));
        connect(m_reply, SIGNAL(error(QNetworkReply::NetworkError)), this,
                SLOT(onError(QNetworkReply::NetworkError)));
    }
    m_timer.setInterval(m_timeout);
    m_timer.setSingleShot(true);
}

KHttpAccess::~KHttpAccess()
{
    if (m_reply) {
        // Disconnect first: abort() emits error() and finished() at once, and a watcher
        // that is going away must not report.
        stopWatching();
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
        m_reply.clear();
    }
    m_data.clear();
    if (m_callback) {
        m_callback->Release();
        m_callback = nullptr;
    }
}

void KHttpAccess::start()
{
    m_timer.start();
}

void KHttpAccess::stopWatching()
{
    disconnect(&m_timer, SIGNAL(timeout()), this, SLOT(onTimeout()));
    if (m_reply) {
        disconnect(m_reply, SIGNAL(finished()), this, SLOT(onDone()));
        disconnect(m_reply, SIGNAL(error(QNetworkReply::NetworkError)), this,
                   SLOT(onError(QNetworkReply::NetworkError)));
    }
}

void KHttpAccess::emitDone()
{
    if (m_doneEmitted)
        return;
    m_doneEmitted = true;
    emit done(this);
}

void KHttpAccess::onDone()
{
    stopWatching();
    if (m_reply) {
        m_data = m_reply->readAll();
        if (m_reply->error() != QNetworkReply::NoError || cutShort(m_reply, m_data.size())) {
            m_error = true;
            m_data.clear();
        }
    }
    emitDone();
}

void KHttpAccess::onError(QNetworkReply::NetworkError)
{
    stopWatching();
    m_error = true;
    emitDone();
}

void KHttpAccess::onTimeout()
{
    stopWatching();
    m_timedOut = true;
    emitDone();
}

} // namespace tmplhost
