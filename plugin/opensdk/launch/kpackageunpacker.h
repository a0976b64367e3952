#pragma once
// Unpacking an app package, bounded. A zip of a few megabytes can inflate to terabytes
// or hold hundreds of thousands of entries. Before anything is written the archive's
// directory is read and the package refused when it holds too many entries, declares
// too many bytes in all, has an entry compressed beyond any real file's ratio, or does
// not fit on the disk; while writing, what really inflates is counted against what was
// declared (a directory may lie). Meant to run off the GUI thread: it reports progress
// through atomics and stops when asked. Whatever stops it, nothing of the package stays.

#include <QString>

#include <atomic>

struct KUnpackLimits {
    // All entries inflated. No web app comes near it; the download bound is 1 GiB too.
    qint64 maxTotalBytes = qint64(1) << 30;
    // Entries, folders included. Large apps ship a few thousand files.
    int maxEntries = 20000;
    // Inflated bytes per compressed byte of an entry. Text compresses 3 to 20 times,
    // pictures not at all; deflate's own ceiling is about 1032. Entries inflating to
    // less than ratioFloor are not held to it (a small file of one repeated byte).
    int maxRatio = 200;
    qint64 ratioFloor = qint64(1) << 20;
    // What must stay free on the disk once the package is written.
    qint64 keepFree = qint64(64) << 20;
};

// Shared between the unpacking thread and whoever shows its progress.
struct KUnpackProgress {
    std::atomic<qint64> bytesDone{0};
    std::atomic<qint64> bytesTotal{0}; // the declared total, known once the directory is read
    std::atomic<int> entriesDone{0};
    std::atomic<int> entriesTotal{0};
    std::atomic<bool> cancel{false}; // set by anyone: the unpacking stops soon after
};

namespace KPackageUnpacker
{

enum Result {
    Unpacked,
    NotAPackage, // not a zip, no index.html at the top, an entry that does not inflate
    UnsafeEntry, // absolute, or climbing out of the folder
    TooLarge,    // beyond a limit; detail says which
    NoRoom,      // the disk has not the room; detail says how much
    WriteFailed, // the folder could not be written
    Cancelled,
};

// Unpacks zipFile into folder (made afresh). On any result but Unpacked the folder is
// removed. detail, when given, gets a sentence for the user on TooLarge and NoRoom.
Result unpack(const QString& zipFile, const QString& folder, const KUnpackLimits& limits,
              KUnpackProgress* progress = nullptr, QString* detail = nullptr);

// An entry name that stays inside the folder it is unpacked into.
bool isSafeEntryName(const QString& name);

} // namespace KPackageUnpacker
