#pragma once
// Watches one data-store request until the reply finishes, fails or a time-out elapses,
// whichever comes first, and then reports once through done(). It carries the page
// callback that the answer must reach, and collects only the raw body.

#include "kjsextension.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace tmplhost
{

class KHttpAccess : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 15000;

    // Takes one reference on callback (may be null) for its whole life. Does not start the
    // timer: connect to done() first, then call start().
    KHttpAccess(QNetworkReply* reply, IKJsCallback* callback, int timeoutMs = kDefaultTimeoutMs);
    // Aborts a reply that is still running and schedules it for deletion; no outcome is
    // reported for it.
    ~KHttpAccess() override;

    void start();

    // No new reference is taken: a caller that keeps it takes its own.
    IKJsCallback* callback() const { return m_callback; }
    bool isTimeout() const { return m_timedOut; }
    bool isError() const { return m_error; }
    // The whole body; empty unless the reply finished normally.
    const QByteArray& data() const { return m_data; }
    int timeout() const { return m_timeout; }

signals:
    void done(tmplhost::KHttpAccess* self);

protected slots:
    void onDone();
    void onError(QNetworkReply::NetworkError code);
    void onTimeout();

private:
    Q_DISABLE_COPY(KHttpAccess)

    void stopWatching();
    void emitDone();

    QTimer m_timer;
    QPointer<QNetworkReply> m_reply;
    IKJsCallback* m_callback = nullptr;
    QByteArray m_data;
    qint32 m_timeout = kDefaultTimeoutMs;
    bool m_timedOut = false;
    bool m_error = false;
    bool m_doneEmitted = false;
};

} // namespace tmplhost

Q_DECLARE_METATYPE(tmplhost::KHttpAccess*)
