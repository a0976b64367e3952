#pragma once
// What one transfer sends: URL, operation, headers, cookie, body and target.

#include "kdownloadtypes.h"

#include <QList>
#include <QPair>
#include <QString>

class KDownloadParams
{
public:
    // Operation codes: 2 and 5 send GET (parameters belong in the URL's query), 3 POST,
    // 4 PUT, 6 DELETE.
    enum Operation { OpGet = 2, OpPost = 3, OpPut = 4, OpQuery = 5, OpDelete = 6 };

    KDownloadParams();

    KDownloadParams& setUrl(const QString& url);
    KDownloadParams& setOperation(int operation);
    // 1 low, 2 normal (default), 3 high.
    KDownloadParams& setPriority(int priority);
    // Kept for callers; TLS peers are verified whatever this says.
    KDownloadParams& setEnableSSL(bool enable);
    // Transport failures and 5xx answers are tried again, twice, before reporting.
    KDownloadParams& setEnableRetry(bool enable);
    // Sent as given; a second value for the same name replaces the first.
    KDownloadParams& setHeader(const QString& name, const QString& value);
    // The whole Cookie header; nothing else adds cookies.
    KDownloadParams& setCookie(const QString& cookie);
    // Body of POST, PUT and DELETE; operations 2 and 5 send no body.
    KDownloadParams& setUploadData(const QByteArray& data);
    // Non-empty: the body goes into this file (replaced only once complete).
    KDownloadParams& setSavePath(const QString& path);
    // The most decoded body bytes this transfer takes; 0 (default): the manager's bound
    // for memory or for files. A larger answer ends with TooLarge.
    KDownloadParams& setMaxBodySize(qint64 bytes);

    QString url() const { return m_url; }
    int operation() const { return m_operation; }
    int priority() const { return m_priority; }
    bool enableSSL() const { return m_enableSSL; }
    bool enableRetry() const { return m_enableRetry; }
    QList<QPair<QString, QString>> headers() const { return m_headers; }
    QString header(const QString& name) const;
    QString cookie() const { return m_cookie; }
    QByteArray uploadData() const { return m_uploadData; }
    QString savePath() const { return m_savePath; }
    qint64 maxBodySize() const { return m_maxBodySize; }

    // Whether the operation code is one of 2 to 6.
    static bool isKnownOperation(int operation);

private:
    QString m_url;
    int m_operation = OpGet;
    int m_priority = 2;
    bool m_enableSSL = false;
    bool m_enableRetry = false;
    QList<QPair<QString, QString>> m_headers;
    QString m_cookie;
    QByteArray m_uploadData;
    QString m_savePath;
    qint64 m_maxBodySize = 0;
};
