#pragma once
// The description and the outcome of one open-platform request.

#include "kdownloadtask.h"
#include "kdownloadtypes.h"

#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace opensdk
{

struct RequestParam {
    QString host;          // scheme and host; may be empty when the procedure supplies it
    QString path;          // the URL is host followed by path
    int type = -1;         // request type 0..13, chooses the procedure
    int contentType = 0;   // 0: JSON, the only body encoding the procedures take
    int operation = 2;     // download operation: 2/5 query string, 3 POST, 4 PUT, 6 DELETE
    bool needAuth = false; // add the user's session cookie
    QJsonObject params;
    QVariantMap options; // "requestTimeout" (ms), "filePath", and caller data
    QMap<QString, QString> headers;
};

struct RequestTask {
    int type = -1;
    QString id;
    QPointer<KDownloadTask> downloadTask; // carried the request; read its raw response
    KDownloadErrorInfo error;             // code 0 when the request succeeded
    QVariantMap options;
    QVariantMap response; // the reply object, as the procedure digested it
};

} // namespace opensdk

Q_DECLARE_METATYPE(opensdk::RequestParam)
Q_DECLARE_METATYPE(opensdk::RequestTask)
