/*
 * Unpacks a zip package into a folder in two passes over its entries. unpack() lets
 * readDirectory() judge names, counts, declared sizes and compression ratios, then roomFor() the
 * disk space, and writes nothing until both agree. writeEntries() then creates folders and hands
 * each file to writeEntry(), which holds it to its declared size. The shared KUnpackProgress
 * carries the counts out and the cancel flag in. Once the archive has opened, a result other than
 * Unpacked removes the folder.
 */
#include "opensdk/launch/kpackageunpacker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

#include <quazip.h>
#include <quazipfile.h>

namespace KPackageUnpacker
{

namespace
{

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// What the archive's directory says, read before anything is written.
struct Directory {
    // Unpacked here means no objection so far; unpack() goes on only while it holds.
    Result result = Unpacked;
    qint64 total = 0; // declared inflated bytes
    int entries = 0;
};

Directory readDirectory(QuaZip& zip, const KUnpackLimits& limits, QString* detail)
{
    Directory d;
    // The entry count is in the archive's last record: a package of a million entries
    // is refused before its directory is walked.
    if (zip.getEntriesCount() > limits.maxEntries) {
        d.result = TooLarge;
        *detail = QCoreApplication::translate("KPackageUnpacker", "it holds more than %1 files")
                      .arg(limits.maxEntries);
        return d;
    }
    bool hasIndex = false;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            d.result = NotAPackage;
            return d;
        }
        // Counted as walked too: the last record's count may be short of the truth.
        if (++d.entries > limits.maxEntries) {
            d.result = TooLarge;
            *detail = QCoreApplication::translate("KPackageUnpacker", "it holds more than %1 files")
                          .arg(limits.maxEntries);
            return d;
        }
        if (!isSafeEntryName(info.name)) {
            d.result = UnsafeEntry;
            return d;
        }
        // An exact match at the top of the archive: web/index.html or Index.html does not make a
        // package.
        if (info.name == QLatin1String("index.html"))
            hasIndex = true;
        // Unsigned: a zip64 size of 2^63 or more is not "negative, so small".
        const quint64 size = info.uncompressedSize;
        // The size is tested alone first so that the sum cannot wrap round. With a limit of 100
        // and 60 counted, a size of 50 is refused by the sum; a size near 2^64 is refused before
        // it is added.
        if (size > quint64(limits.maxTotalBytes) ||
            quint64(d.total) + size > quint64(limits.maxTotalBytes)) {
            d.result = TooLarge;
            *detail =
                QCoreApplication::translate("KPackageUnpacker", "it unpacks to more than %1 MB")
                    .arg(megabytes(limits.maxTotalBytes));
            return d;
        }
        d.total += qint64(size);
        // Entries below ratioFloor are not tested. Above it the division is in whole numbers, with
        // qMax guarding against a compressed size of 0: with maxRatio 100, 1050000 bytes from
        // 10000 give 105 and are refused.
        if (qint64(size) >= limits.ratioFloor &&
            size / qMax<quint64>(info.compressedSize, 1) > quint64(limits.maxRatio)) {
            d.result = TooLarge;
            *detail =
                QCoreApplication::translate(
                    "KPackageUnpacker", "%1 is compressed more than %2 times, as no real file is")
                    .arg(info.name)
                    .arg(limits.maxRatio);
            return d;
        }
    }
    // The walk also stops on a read error, which only getZipError() tells from the end.
    if (zip.getZipError() != UNZ_OK || !hasIndex)
        d.result = NotAPackage;
    return d;
}

// The nearest folder on the way to path that exists: where the package will land.
QString existingAncestor(const QString& path)
{
    // QStorageInfo needs a path that exists, and the target folder may not yet. With only /data
    // present, /data/apps/x gives /data.
    QFileInfo info(path);
    while (!info.exists() && !info.isRoot())
        info = QFileInfo(info.absolutePath());
    return info.absoluteFilePath();
}

Result roomFor(const QString& folder, qint64 bytes, const KUnpackLimits& limits, QString* detail)
{
    QStorageInfo storage(existingAncestor(folder));
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return Unpacked; // nothing known: the writes themselves will tell
    const qint64 free = storage.bytesAvailable();
    // keepFree is to stay free after unpacking: 300 MB with 100 MB to keep needs 400 MB free.
    if (bytes + limits.keepFree <= free)
        return Unpacked;
    *detail = QCoreApplication::translate("KPackageUnpacker",
                                          "it needs %1 MB and the disk has %2 MB free")
                  .arg(megabytes(bytes + limits.keepFree), megabytes(free));
    return NoRoom;
}

Result writeEntry(QuaZip& zip, const QString& target, quint64 declared, KUnpackProgress* progress,
                  QString* detail)
{
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return NotAPackage;
    QSaveFile out(target); // a file cut short is never left under its name
    if (!out.open(QIODevice::WriteOnly))
        return WriteFailed;
    char buffer[65536];
    quint64 written = 0;
    qint64 n = 0;
    while ((n = entry.read(buffer, sizeof buffer)) > 0) {
        if (progress->cancel.load())
            return Cancelled;
        // What really inflates, whatever the directory declared.
        written += quint64(n);
        // Checked before the write. The declared sizes together passed maxTotalBytes, so holding
        // each file to its own keeps the whole within the limit.
        if (written > declared) {
            *detail = QCoreApplication::translate("KPackageUnpacker",
                                                  "%1 holds more than the archive declares")
                          .arg(entry.getActualFileName());
            return TooLarge;
        }
        if (out.write(buffer, n) != n) {
            *detail = out.errorString();
            return WriteFailed;
        }
        progress->bytesDone.fetch_add(n);
    }
    const bool intact = n == 0 && entry.getZipError() == UNZ_OK;
    entry.close();
    // Closing is where the checksum of a fully read entry is compared, so the error is asked for
    // again before commit() gives the file its name.
    if (!intact || entry.getZipError() != UNZ_OK)
        return NotAPackage;
    if (!out.commit()) {
        *detail = out.errorString();
        return WriteFailed;
    }
    return Unpacked;
}

Result writeEntries(QuaZip& zip, const QString& root, KUnpackProgress* progress, QString* detail)
{
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (progress->cancel.load())
            return Cancelled;
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return NotAPackage;
        QString name = info.name;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
        // root comes without a closing slash; with one added here, /a/pkg does not accept
        // /a/pkgs/x.
        if (!target.startsWith(root + QLatin1Char('/')))
            return UnsafeEntry;
        if (name.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(target))
                return WriteFailed;
        } else {
            // An archive may list files without entries for their folders.
            if (!QDir().mkpath(QFileInfo(target).absolutePath()))
                return WriteFailed;
            const Result r = writeEntry(zip, target, info.uncompressedSize, progress, detail);
            if (r != Unpacked)
                return r;
        }
        progress->entriesDone.fetch_add(1);
    }
    return zip.getZipError() == UNZ_OK ? Unpacked : NotAPackage;
}

} // namespace

// Backslashes count as separators. js/app.js and a..b pass, as only a whole part of two dots is
// refused; /x, C:x and js\..\x are not accepted.
bool isSafeEntryName(const QString& name)
{
    if (name.isEmpty())
        return false;
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (path.startsWith(QLatin1Char('/')) || drive.match(path).hasMatch())
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// folder has to be one the caller can give up: its earlier content is removed before writing. An
// archive that cannot be opened leaves folder and detail untouched.
Result unpack(const QString& zipFile, const QString& folder, const KUnpackLimits& limits,
              KUnpackProgress* progress, QString* detail)
{
    KUnpackProgress own;
    if (!progress)
        progress = &own;
    QString why;
    QuaZip zip(zipFile);
    if (!zip.open(QuaZip::mdUnzip))
        return NotAPackage;
    // Every entry first: a package with one bad entry is not unpacked at all.
    const Directory directory = readDirectory(zip, limits, &why);
    Result result = directory.result;
    if (result == Unpacked)
        result = roomFor(folder, directory.total, limits, &why);
    if (result == Unpacked) {
        progress->bytesTotal = directory.total;
        progress->entriesTotal = directory.entries;
        QDir(folder).removeRecursively();
        // canonicalPath() is empty for a folder that does not exist, so it is created first.
        if (!QDir().mkpath(folder))
            result = WriteFailed;
        else
            result = writeEntries(zip, QDir(folder).canonicalPath(), progress, &why);
    }
    if (result != Unpacked)
        QDir(folder).removeRecursively();
    if (detail)
        *detail = why;
    return result;
}

} // namespace KPackageUnpacker
