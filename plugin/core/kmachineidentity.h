#pragma once
// The machine code: an MD5 fingerprint of the processor and the first hard disk, computed
// on first use and kept for the life of the process. Together with the installation texts
// of kinstallinfo.h it identifies this installation in requests.

#include "core/kinstallinfo.h"
#include "kdiskidentity.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace tmplhost
{

struct KDiskProperties {
    QByteArray model;
    QByteArray firmware;
    QByteArray serial;
};

// Where the raw data comes from: the operating system unless a caller (a test or a
// benchmark) supplies its own.
struct KMachineSource {
    // CPUID leaf 1; false when the processor has no CPUID.
    std::function<bool(quint32* eax, quint32* edx)> cpuidLeaf1;
    // The 512-byte identify block of drive number drive.
    std::function<OsIdentifyResult(int drive, unsigned char* block)> identify;
    // The properties of disk number index; false when there is no such disk. Runs on the
    // worker thread, so it must not touch GUI objects.
    std::function<bool(int index, KDiskProperties* out)> diskProperties;

    static KMachineSource system();
};

class KMachineIdentity
{
public:
    static constexpr int kDefaultWaitMs = 3000;
    static constexpr int kDiskBufferSize = 1024;

    explicit KMachineIdentity(KMachineSource source = KMachineSource::system(),
                              int waitMs = kDefaultWaitMs);

    // 32 upper-case hex digits; computed once, even when the disk part came out empty.
    QString machineCode();

    QByteArray processorPart() const;
    // The identify query's text when it gives one, else the property query's.
    QByteArray diskSignature();
    // The identify query over the first four drives.
    QByteArray identifyText() const;
    // The property query, on a worker thread that the caller waits for at most waitMs. A
    // worker that outlives the wait still fills the disk buffer for a later call.
    QByteArray propertyText();
    // What the disk buffer holds now.
    QByteArray bufferedText() const;

    // The module-wide identity over the operating system.
    static KMachineIdentity& instance();

private:
    Q_DISABLE_COPY(KMachineIdentity)

    struct DiskBuffer;

    KMachineSource m_source;
    int m_waitMs;
    // Shared with the worker threads, which may outlive this object.
    std::shared_ptr<DiskBuffer> m_buffer;
    QString m_code;
};

QString machineCode();

} // namespace tmplhost
