#pragma once
// How one attempt's outcome, as the network worker saw it, reads as what the transfer's
// task is told: success, or the error with its code, sub-code, message and log detail,
// and whether the attempt may be tried again. A pure function, so every kind of ending
// has its row in a table test; the manager only keeps the books around it.

#include "kdownloadtypes.h"

#include <QNetworkReply>

struct KNetworkOutcome;

struct KAttemptVerdict {
    KDownloadErrorInfo error; // errorCode NoError: the transfer succeeded
    // The transport error the verdict was read from (a body cut short counts as the
    // server closing the connection).
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    bool dropBody = false;  // what arrived is not the answer and is not handed on
    bool retryable = false; // a passing failure: worth another attempt when retries are on
};

// host names the server in messages; bodyLimit and savePath are the transfer's.
KAttemptVerdict attemptVerdict(const KNetworkOutcome& outcome, const QString& host,
                               qint64 bodyLimit, const QString& savePath);
