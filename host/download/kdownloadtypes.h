#pragma once
// Value types shared by the download manager's classes.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QtGlobal>

// Transfer id; all bits set means that no transfer was created.
using TASKID = quint64;
constexpr TASKID KDOWNLOAD_INVALID_TASKID = ~TASKID(0);

// Options of KDownloadTask::setOption. The value points to a 32-bit integer.
enum DownloadOption {
    DO_TimeoutMs = 4,  // whole transfer time-out in milliseconds
    DO_TimeoutSec = 6, // whole transfer time-out in seconds
};

struct KDownloadErrorInfo {
    // Values of errorCode; subCode carries the detail (HTTP status, QNetworkReply error).
    enum Code {
        NoError = 0,
        NetworkError = 1, // transport failure: refused, reset, DNS, TLS ...
        HttpError = 2,    // the server answered a status of 400 or more
        Timeout = 3,      // the time-out of option 4 or 6 ran out
        FileError = 4,    // the save path could not be written
        TooLarge = 5,     // the body exceeded the in-memory limit
        Unsupported = 6,  // the transfer could not be started
    };

    int errorCode = NoError;
    int subCode = 0;
    QString errorMsg; // shown to users
    QString detail;   // for the log; never holds headers, cookies or bodies we sent
};
Q_DECLARE_METATYPE(KDownloadErrorInfo)

// The last response of a transfer as it came off the wire.
struct KDownloadResponse {
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> rawHeaders; // (name, value), arrival order
    QByteArray body;                                 // empty for file downloads

    // First header of that name, compared case-insensitively.
    QByteArray header(const QByteArray& name) const;
};
