#include "core/kmachineformat.h"

#include <QCryptographicHash>
#include <cstdio>
#include <cstring>

namespace tmplhost
{
namespace machineid
{

namespace
{

// Offsets and lengths of the identify strings (in bytes).
constexpr int kSerialOffset = 20, kSerialLength = 20;
constexpr int kFirmwareOffset = 46, kFirmwareLength = 8;
constexpr int kModelOffset = 54, kModelLength = 40;

// Copies an identify string with each word's bytes swapped into reading order, then
// keeps at most maxChars characters up to the first zero byte.
QByteArray identifyString(const unsigned char* block, int offset, int length, int maxChars)
{
    char work[64] = {};
    for (int i = 0; i + 1 < length; i += 2) {
        work[i] = static_cast<char>(block[offset + i + 1]);
        work[i + 1] = static_cast<char>(block[offset + i]);
    }
    const int len = static_cast<int>(qstrnlen(work, static_cast<uint>(length)));
    return QByteArray(work, qMin(len, maxChars));
}

// The value as a C string would see it: up to the first zero byte.
QByteArray untilZero(const QByteArray& value)
{
    const int zero = value.indexOf('\0');
    return zero < 0 ? value : value.left(zero);
}

} // namespace

QByteArray processorPart(bool hasCpuid, quint32 eax, quint32 edx)
{
    if (!hasCpuid)
        return QByteArray(16, '0');
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", edx, eax);
    return QByteArray(text, 16);
}

QByteArray identifyBlockText(const unsigned char* block)
{
    if (!block)
        return {};
    return identifyString(block, kModelOffset, kModelLength, 4) +
           identifyString(block, kFirmwareOffset, kFirmwareLength, 4) +
           identifyString(block, kSerialOffset, kSerialLength, kSerialLength);
}

QByteArray propertyDiskText(const QByteArray& model, const QByteArray& firmware,
                            const QByteArray& serial)
{
    const QByteArray serialText = untilZero(serial);
    if (serialText.isEmpty())
        return {};
    QByteArray text(kPropertyTextSize, ' ');
    const QByteArray modelText = untilZero(model).left(4);
    const QByteArray firmwareText = untilZero(firmware).left(4);
    text.replace(0, modelText.size(), modelText);
    text.replace(4, firmwareText.size(), firmwareText);
    text.replace(8, qMin(serialText.size(), 20), serialText.left(20));
    return text;
}

QString machineCodeOf(const QByteArray& processorPart, const QByteArray& diskPart)
{
    const QString joined =
        (QString::fromUtf8(processorPart) + QString::fromUtf8(diskPart)).toUpper();
    const QByteArray digest =
        QCryptographicHash::hash(joined.toLatin1(), QCryptographicHash::Md5).toHex();
    return QString::fromLatin1(digest).toUpper();
}

} // namespace machineid
} // namespace tmplhost
