#pragma once
// The part of the download manager that touches the network. It lives in a thread of
// its own, so that whatever a server sends (a flood of header lines that Qt's header
// handling takes minutes over, a body that never ends) keeps that thread busy and never
// the window's. It runs one attempt of a transfer at a time per job, reads the body as
// it arrives, bounds it by its decoded size and reports once with ended().

#include "kdownloadtypes.h"

#include <QByteArray>
#include <QHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <memory>

class QNetworkAccessManager;

// One attempt of a transfer, as the manager hands it over.
struct KNetworkJob {
    TASKID id = 0;
    int attempt = 0;
    QNetworkRequest request;
    QByteArray verb; // empty: GET
    QByteArray body;
    QString savePath;    // non-empty: the body goes into this file
    qint64 maxBody = 0;  // decoded bytes allowed
    bool decode = false; // we asked for gzip/deflate: decoding is ours
};

// How an attempt ended, as the worker saw it.
struct KNetworkOutcome {
    enum Abort { None, TooLarge, FileError, TooManyHeaders, Undecodable, Cancelled };

    TASKID id = 0;
    int attempt = 0;
    int statusCode = 0;
    QString reasonPhrase;
    QList<QPair<QByteArray, QByteArray>> rawHeaders;
    QByteArray body;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    Abort abort = None;
    bool cutShort = false; // fewer bytes than promised, or a compressed stream unfinished
    QString sslError;
    QString fileError;
};
Q_DECLARE_METATYPE(KNetworkOutcome)

class KNetworkWorker : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KNetworkWorker)

public:
    // More header lines, or bytes of them, than any service sends.
    static constexpr int kMaxHeaderLines = 512;
    static constexpr qint64 kMaxHeaderBytes = 256 * 1024;

    KNetworkWorker();
    ~KNetworkWorker() override;

    // Both run in the worker's thread (queued from the manager). Every job started ends
    // with one ended(), an aborted one too (as Cancelled).
    void start(const KNetworkJob& job);
    void abort(TASKID id);
    void clearConnectionCache();

signals:
    void ended(const KNetworkOutcome& outcome);

private:
    struct Running;
    void onMetaData(Running* r);
    void onReadyRead(Running* r);
    void onFinished(Running* r);
    bool take(Running* r, const char* data, qint64 size);
    void stop(Running* r, KNetworkOutcome::Abort why);
    void finish(Running* r, KNetworkOutcome& outcome);

    QNetworkAccessManager* m_nam = nullptr;
    QHash<TASKID, Running*> m_running;
};
