#pragma once
// The process's peak resident memory so far (VmHWM), for benchmarks that compare what a
// piece of work took in a process of its own.

#include <QByteArray>
#include <QFile>

namespace benchmemory
{

// Kilobytes; -1 where /proc is not there.
inline long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace benchmemory
