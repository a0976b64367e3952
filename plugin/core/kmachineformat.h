#pragma once
// The texts the machine code is made of, as pure functions over the raw data that the
// operating system gives (processor registers, the ATA identify block, disk properties).

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tmplhost
{
namespace machineid
{

constexpr int kIdentifyBlockSize = 512;
constexpr int kPropertyTextSize = 28;

// EDX then EAX of CPUID leaf 1, each as 8 lower-case hex digits; 16 zeros without CPUID.
QByteArray processorPart(bool hasCpuid, quint32 eax, quint32 edx);

// Model prefix (4) + firmware prefix (4) + serial (20) from a 512-byte identify block. The
// strings there hold two characters per word, the first in the high byte; each piece ends
// early at an embedded zero.
QByteArray identifyBlockText(const unsigned char* block);

// The 28-character disk text of a disk found by its properties: model prefix at 0,
// firmware prefix at 4, serial at 8, every position they leave free a space. Empty when the
// serial is empty. Each value counts up to its first zero byte.
QByteArray propertyDiskText(const QByteArray& model, const QByteArray& firmware,
                            const QByteArray& serial);

// MD5 over the upper-cased processor part + disk part (both read as UTF-8, hashed as
// Latin-1), as 32 upper-case hex digits.
QString machineCodeOf(const QByteArray& processorPart, const QByteArray& diskPart);

} // namespace machineid
} // namespace tmplhost
