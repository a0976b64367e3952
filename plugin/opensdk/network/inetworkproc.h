#pragma once
// A network procedure builds the download parameters of one kind of request and
// digests its reply. Procedure objects are QObjects owned by the network manager, so
// they are never deleted through these interfaces.

#include "opensdk/network/requestparam.h"

class KDownloadParams;
class QObject;

struct INetworkProc {
    // Fills download; false refuses the request (nothing is sent).
    virtual bool buildRequest(KDownloadParams* download, const opensdk::RequestParam& param) = 0;
    // Digests a successful reply into task.
    virtual bool handleResponse(opensdk::RequestTask* task) { return true; }

protected:
    ~INetworkProc() = default;
};

struct INetworkProcFactory {
    virtual INetworkProc* create(QObject* parent) = 0;

protected:
    ~INetworkProcFactory() = default;
};
