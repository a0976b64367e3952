/*
 * Builds the machine code from a processor text and a disk text and keeps it. The disk text comes
 * from the identify query if that gives one, otherwise from a property query on a detached worker
 * thread. Caller and worker share two heap objects: the disk buffer, which outlasts single calls,
 * and a WorkerRun that signals the end of one query. Each has its own mutex, and no code here
 * holds both at once.
 */
#include "core/kmachineidentity.h"

#include "core/kmachineformat.h"
#include "kcpuid.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace tmplhost
{

// The text is zero-ended whenever the mutex is free.
struct KMachineIdentity::DiskBuffer {
    mutable std::mutex mutex;
    char text[kDiskBufferSize] = {};
};

namespace
{

constexpr int kIdentifyDrives = 4;
// A machine with more disks than this has found a serial long before.
constexpr int kMaxPropertyDisks = 64;

// Made anew for each query, so a late worker from an earlier call cannot end the wait of a later
// one.
struct WorkerRun {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
};

// Disks are asked in order from 0. A disk without a serial gives an empty text and is passed over;
// the first failed query ends the list.
QByteArray queryPropertyText(const std::function<bool(int, KDiskProperties*)>& query)
{
    if (!query)
        return {};
    for (int index = 0; index < kMaxPropertyDisks; ++index) {
        KDiskProperties disk;
        if (!query(index, &disk))
            break;
        const QByteArray text = machineid::propertyDiskText(disk.model, disk.firmware, disk.serial);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace

KMachineSource KMachineSource::system()
{
    KMachineSource source;
    source.cpuidLeaf1 = [](quint32* eax, quint32* edx) {
        uint32_t a = 0, d = 0;
        if (!osCpuid(1, &a, nullptr, nullptr, &d))
            return false;
        *eax = a;
        *edx = d;
        return true;
    };
    source.identify = [](int drive, unsigned char* block) { return osDiskIdentify(drive, block); };
    source.diskProperties = [](int index, KDiskProperties* out) {
        OsDiskProperties disk;
        if (!osDiskProperties(index, &disk))
            return false;
        out->model = QByteArray::fromStdString(disk.model);
        out->firmware = QByteArray::fromStdString(disk.firmware);
        out->serial = QByteArray::fromStdString(disk.serial);
        return true;
    };
    return source;
}

KMachineIdentity::KMachineIdentity(KMachineSource source, int waitMs)
    : m_source(std::move(source)), m_waitMs(waitMs), m_buffer(std::make_shared<DiskBuffer>())
{
}

QString KMachineIdentity::machineCode()
{
    // A computed code has 32 digits and is never empty, so this runs the queries once. A code made
    // without a disk text therefore stays for the life of the object.
    if (m_code.isEmpty())
        m_code = machineid::machineCodeOf(processorPart(), diskSignature());
    return m_code;
}

QByteArray KMachineIdentity::processorPart() const
{
    quint32 eax = 0, edx = 0;
    const bool hasCpuid = m_source.cpuidLeaf1 && m_source.cpuidLeaf1(&eax, &edx);
    return machineid::processorPart(hasCpuid, eax, edx);
}

QByteArray KMachineIdentity::diskSignature()
{
    const QByteArray identified = identifyText();
    return identified.isEmpty() ? propertyText() : identified;
}

QByteArray KMachineIdentity::identifyText() const
{
    if (!m_source.identify)
        return {};
    for (int drive = 0; drive < kIdentifyDrives; ++drive) {
        unsigned char block[machineid::kIdentifyBlockSize] = {};
        switch (m_source.identify(drive, block)) {
        case OsIdentifyOk:
            // The first drive that answers decides, even if its text is empty; diskSignature()
            // then turns to the property query.
            return machineid::identifyBlockText(block);
        case OsIdentifyFailed:
            // The drive took the request and refused it: the others would too.
            return {};
        case OsIdentifyNoDrive:
        case OsIdentifyUnsupported:
            break;
        }
    }
    return {};
}

QByteArray KMachineIdentity::bufferedText() const
{
    std::lock_guard<std::mutex> lock(m_buffer->mutex);
    // Copies up to the first zero while the lock is held, so the caller's text is independent of
    // later writes.
    return QByteArray(m_buffer->text);
}

QByteArray KMachineIdentity::propertyText()
{
    // A worker that finished after an earlier call gave up may have left its text here, which
    // saves a new query.
    const QByteArray buffered = bufferedText();
    if (!buffered.isEmpty())
        return buffered;

    auto run = std::make_shared<WorkerRun>();
    try {
        // Detached: a worker stuck in the query must not hold up the caller beyond the
        // wait, and it ends by itself whenever the query returns.
        std::thread([run, buffer = m_buffer, query = m_source.diskProperties] {
            // The lambda holds copies of the shared pointers and the query but not this, so it can
            // go on after the identity is destroyed.
            const QByteArray text = queryPropertyText(query);
            if (!text.isEmpty()) {
                std::lock_guard<std::mutex> lock(buffer->mutex);
                // Keeps one byte for the zero: a 28-character text fills positions 0 to 27 and the
                // zero goes to 28.
                const size_t size = qMin<size_t>(size_t(text.size()), kDiskBufferSize - 1);
                std::memcpy(buffer->text, text.constData(), size);
                buffer->text[size] = '\0';
            }
            // Set after the buffer is written, so a caller that sees finished also finds the text.
            std::lock_guard<std::mutex> lock(run->mutex);
            run->finished = true;
            run->finishedChanged.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // Thrown when no thread could be started; the disk text is then empty.
        return {};
    }

    std::unique_lock<std::mutex> lock(run->mutex);
    // The predicate covers a worker that finished before the wait began, and wake-ups without a
    // cause.
    if (!run->finishedChanged.wait_for(lock, std::chrono::milliseconds(m_waitMs),
                                       [&run] { return run->finished; }))
        return {};
    lock.unlock();
    return bufferedText();
}

KMachineIdentity& KMachineIdentity::instance()
{
    static KMachineIdentity identity;
    return identity;
}

QString machineCode()
{
    return KMachineIdentity::instance().machineCode();
}

} // namespace tmplhost
