#pragma once
// The installation record: channel, application version and device key as the host core
// hands them out, read on first use and kept for the life of the process.

#include "kinstallation.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <string>

namespace tmplhost
{

// Where the record's texts come from: the host core's two functions unless a caller
// (a test) supplies its own.
struct KInstallSource {
    std::function<void(int kind, BSTR* out)> getCollectDetail;
    std::function<int(IKUserInformation** out)> getUserInformation;

    static KInstallSource host();
};

class KInstallInfo
{
public:
    // Reads the channel and the version at once; the device key waits for deviceKey().
    explicit KInstallInfo(KInstallSource source = KInstallSource::host());

    QString channel() const;
    QString version() const;
    // Asks the host again on every call until it has given a non-empty key.
    QString deviceKey();

    // The module-wide record, made on first use.
    static KInstallInfo& instance();

private:
    Q_DISABLE_COPY(KInstallInfo)

    KInstallSource m_source;
    std::u16string m_channel;
    std::u16string m_version;
    std::u16string m_deviceKey;
};

QString installChannel();
QString appVersion();
QString deviceKey();

} // namespace tmplhost
