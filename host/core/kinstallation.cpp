#include "kinstallation.h"

#include "khostconfig.h"

#include <QCoreApplication>
#include <QUuid>
#include "kunknownimpl.h"

namespace
{

const QString kIniFile = QStringLiteral("sheetapp.ini");

QString installationValue(const char* key)
{
    auto settings = KHostConfig::open(kIniFile);
    return settings->value(QStringLiteral("installation/") + QLatin1String(key)).toString();
}

BSTR toBstr(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()),
                             static_cast<uint32_t>(text.size()));
}

QString deviceKey()
{
    QString key = installationValue("device_key");
    if (key.isEmpty()) {
        key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        KHostConfig::setValue(kIniFile, QStringLiteral("installation/device_key"), key);
    }
    return key;
}

class KUserInformation final : public KUnknownImpl<IKUserInformation, IID_IKUserInformation>
{
public:
    HRESULT get_Version(BSTR* version) override
    {
        if (!version)
            return E_POINTER;
        QString text = installationValue("version");
        if (text.isEmpty() && QCoreApplication::instance())
            text = QCoreApplication::applicationVersion();
        *version = toBstr(text);
        return *version ? S_OK : S_FALSE;
    }

private:
    ~KUserInformation() override = default;
};

} // namespace

extern "C" void _zeo_GetCollectDetail(int kind, BSTR* out)
{
    if (!out)
        return;
    *out = nullptr;
    switch (kind) {
    case KCollectDetailChannel:
        *out = toBstr(installationValue("channel"));
        break;
    case KCollectDetailDeviceKey:
        *out = toBstr(deviceKey());
        break;
    default:
        break;
    }
}

extern "C" int _zeo_GetUserInformation(IKUserInformation** out)
{
    if (!out)
        return E_POINTER;
    *out = new KUserInformation;
    return 0;
}
