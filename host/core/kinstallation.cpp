#include "kinstallation.h"

#include "khostconfig.h"
#include "kterminaltext.h"
#include "kunknownimpl.h"
#include <QCoreApplication>
#include <QUuid>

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
    // An empty setting and a missing one both become null, which get_Version() reports as S_FALSE.
    if (text.isEmpty())
        return nullptr;
    // The length is in UTF-16 units, as size() counts them, so a character outside the basic plane
    // counts as two.
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()),
                             static_cast<uint32_t>(text.size()));
}

QString deviceKey()
{
    // Written into the file's text where it belongs: the person's comments and every
    // other line stay as they are.
    QString why;
    const QString key = KHostConfig::valueOrSetInPlace(
        kIniFile, QStringLiteral("installation/device_key"),
        [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }, &why);
    if (!key.isEmpty())
        return key;
    // Not kept: the same key for the rest of this run at least.
    static const QString unsaved = QUuid::createUuid().toString(QUuid::WithoutBraces);
    static bool warned = false;
    if (!warned) {
        warned = true;
        qWarning("sheetapp: the device key cannot be saved: %s",
                 kterminal::printable(why).constData());
    }
    return unsaved;
}

class KUserInformation final : public KUnknownImpl<IKUserInformation, IID_IKUserInformation>
{
public:
    HRESULT get_Version(BSTR* version) override
    {
        if (!version)
            return E_POINTER;
        QString text = installationValue("version");
        // The configured version wins over the one set on the application.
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
