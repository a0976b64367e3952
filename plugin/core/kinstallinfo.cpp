/*
 * Wraps the host's installation data in one process-wide record and hands it out as QString. The
 * constructor reads channel and version once, so a value that was empty then stays empty; the
 * device key is fetched later through the stored source. Texts arrive as BSTRs that are copied and
 * then freed here.
 */
#include "core/kinstallinfo.h"

namespace tmplhost
{

namespace
{

// A BSTR read as a C string would be: up to its first zero.
std::u16string fromBstr(BSTR text)
{
    return text ? std::u16string(text, oleStrLen(text)) : std::u16string();
}

QString toQString(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

std::u16string collectDetail(const KInstallSource& source, int kind)
{
    if (!source.getCollectDetail)
        return {};
    // Starts as null so that a source which sets nothing yields an empty text; the pointer is the
    // sole sign of success.
    BSTR value = nullptr;
    source.getCollectDetail(kind, &value);
    std::u16string text = fromBstr(value);
    SysFreeString(value);
    return text;
}

} // namespace

KInstallSource KInstallSource::host()
{
    return KInstallSource{&_zeo_GetCollectDetail, &_zeo_GetUserInformation};
}

KInstallInfo::KInstallInfo(KInstallSource source) : m_source(std::move(source))
{
    m_channel = collectDetail(m_source, KCollectDetailChannel);

    IKUserInformation* info = nullptr;
    // A result of 0 means success. On any other result, or a null object, the version stays empty.
    if (m_source.getUserInformation && m_source.getUserInformation(&info) == 0 && info) {
        BSTR version = nullptr;
        info->get_Version(&version);
        m_version = fromBstr(version);
        SysFreeString(version);
        info->Release();
    }
}

QString KInstallInfo::channel() const
{
    return toQString(m_channel);
}

QString KInstallInfo::version() const
{
    return toQString(m_version);
}

QString KInstallInfo::deviceKey()
{
    if (m_deviceKey.empty())
        m_deviceKey = collectDetail(m_source, KCollectDetailDeviceKey);
    return toQString(m_deviceKey);
}

KInstallInfo& KInstallInfo::instance()
{
    static KInstallInfo record;
    return record;
}

QString installChannel()
{
    return KInstallInfo::instance().channel();
}

QString appVersion()
{
    return KInstallInfo::instance().version();
}

QString deviceKey()
{
    return KInstallInfo::instance().deviceKey();
}

} // namespace tmplhost
