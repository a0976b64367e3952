#pragma once
// The description and the outcome of one open-platform request.

#include "kdownloadparams.h"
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

// What a request is: the type chooses the procedure that builds, signs and sends it
// (REvavAvaNetworkManager::procedureName) and tells whoever asked which reply it is.
enum RequestType : int {
    // Open-platform requests without a caller of their own here ("OpenPlatNetworkProc").
    OpenPlatRequest0 = 0,
    OpenPlatRequest1 = 1,
    // The grant service "/app/empower" ("OpenPlatAuthorize"): read, grant, withdraw.
    EmpowerQuery = 2,
    EmpowerGrant = 3,
    EmpowerRevoke = 4,
    // The data store's login code ("GetLoginCode").
    LoginCodeRequest = 5,
    // A full package downloaded into a file ("GetCdnResource").
    PackageDownload = 6,
    OpenPlatRequest7 = 7,
    // A further signed write ("OpenPlatAuthorize").
    OpenPlatSignedWrite8 = 8,
    // The package chooser's app information and session step ("OpenPlatNetworkProc").
    AppInfoRequest = 9,
    AppSessionRequest = 10,
    // A plain request ("CommonNetworkProc").
    CommonRequest = 11,
    // A further resource into a file ("GetCdnResource").
    CdnResource12 = 12,
    OpenPlatRequest13 = 13,
};

struct RequestParam {
    QString host;        // scheme and host; may be empty when the procedure supplies it
    QString path;        // the URL is host followed by path
    int type = -1;       // a RequestType; chooses the procedure
    int contentType = 0; // 0: JSON, the only body encoding the procedures take
    // A download operation: OpGet and OpQuery send params as the query string, OpPost,
    // OpPut and OpDelete as a JSON body.
    int operation = KDownloadParams::OpGet;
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
