/*
 * Holds the settings of one transfer and looks up headers by name, ignoring case. The setters
 * return the object for chaining and store values mostly unchecked; KDownloadMgr::createTask()
 * does the checking and keeps its own copy, so later changes do not reach a created transfer.
 */
#include "kdownloadparams.h"

KDownloadParams::KDownloadParams() = default;

KDownloadParams& KDownloadParams::setUrl(const QString& url)
{
    m_url = url;
    return *this;
}

KDownloadParams& KDownloadParams::setOperation(int operation)
{
    m_operation = operation;
    return *this;
}

KDownloadParams& KDownloadParams::setPriority(int priority)
{
    m_priority = priority;
    return *this;
}

KDownloadParams& KDownloadParams::setEnableSSL(bool enable)
{
    m_enableSSL = enable;
    return *this;
}

KDownloadParams& KDownloadParams::setEnableRetry(bool enable)
{
    m_enableRetry = enable;
    return *this;
}

// Setting "accept" after "Accept" changes the value in place and keeps the first spelling and
// position.
KDownloadParams& KDownloadParams::setHeader(const QString& name, const QString& value)
{
    for (auto& header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return *this;
        }
    }
    m_headers.append(qMakePair(name, value));
    return *this;
}

QString KDownloadParams::header(const QString& name) const
{
    for (const auto& header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QString();
}

KDownloadParams& KDownloadParams::setCookie(const QString& cookie)
{
    m_cookie = cookie;
    return *this;
}

KDownloadParams& KDownloadParams::setUploadData(const QByteArray& data)
{
    m_uploadData = data;
    return *this;
}

KDownloadParams& KDownloadParams::setSavePath(const QString& path)
{
    m_savePath = path;
    return *this;
}

bool KDownloadParams::isKnownOperation(int operation)
{
    // Relies on the operations having consecutive values from OpGet to OpDelete.
    return operation >= OpGet && operation <= OpDelete;
}

// The first match wins if a header is repeated; a missing one gives a null array.
QByteArray KDownloadResponse::header(const QByteArray& name) const
{
    for (const auto& header : rawHeaders) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

KDownloadParams& KDownloadParams::setMaxBodySize(qint64 bytes)
{
    // Negative sizes become 0, which makes the manager use its own limit.
    m_maxBodySize = qMax<qint64>(0, bytes);
    return *this;
}
