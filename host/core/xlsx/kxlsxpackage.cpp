#include "kxlsxpackage.h"

#include <QCoreApplication>
#include <QStringList>

#include <quazip.h>
#include <quazipfile.h>

namespace KXlsx
{

namespace
{

QString tr(const char* text)
{
    return QCoreApplication::translate("KXlsxReader", text);
}

// An OLE compound file: an old binary workbook, or an encrypted new one.
const char kOleMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// A password-protected workbook is an OLE file holding the package, encrypted, in a
// stream named "EncryptedPackage" (its directory entry spells the name in UTF-16).
bool holdsEncryptedPackage(QIODevice* device)
{
    static const QByteArray name = [] {
        QByteArray utf16;
        for (char c : QByteArray("EncryptedPackage"))
            utf16.append(c).append('\0');
        return utf16;
    }();
    if (!device->seek(0))
        return false;
    QByteArray window;
    while (!device->atEnd()) {
        const QByteArray chunk = device->read(1024 * 1024);
        if (chunk.isEmpty())
            break;
        // Keep the tail of the last chunk, so a name across two chunks is found.
        window = window.right(name.size()) + chunk;
        if (window.contains(name))
            return true;
    }
    return false;
}

QString oleFile(QIODevice* device)
{
    return holdsEncryptedPackage(device)
               ? tr("the workbook is encrypted (password-protected)")
               : tr("not an .xlsx workbook (an OLE compound file, such as an .xls workbook)");
}

} // namespace

QString normalizePartName(const QString& name)
{
    QStringList out;
    const QStringList segments = QString(name)
                                     .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                     .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& s : segments) {
        if (s == QLatin1String("."))
            continue;
        if (s == QLatin1String("..")) {
            if (out.isEmpty())
                return QString();
            out.removeLast();
            continue;
        }
        out << s;
    }
    return out.join(QLatin1Char('/'));
}

Package::Package() = default;

Package::~Package()
{
    if (m_zip)
        m_zip->close();
}

bool Package::open(QIODevice* device, QString* error)
{
    // What the file starts with tells a damaged archive from something else entirely.
    const QByteArray head = device->peek(8);
    if (head.isEmpty() && device->size() > 0) {
        *error = tr("cannot be read (%1)").arg(device->errorString());
        return false;
    }
    if (head.isEmpty()) {
        *error = tr("not an .xlsx workbook (an empty file, not a zip archive)");
        return false;
    }
    if (head.startsWith(QByteArray(kOleMagic, 8))) {
        *error = oleFile(device);
        return false;
    }
    m_zip.reset(new QuaZip(device));
    if (!m_zip->open(QuaZip::mdUnzip)) {
        m_zip.reset();
        *error = head.startsWith("PK") ? tr("the zip archive is damaged")
                                       : tr("not an .xlsx workbook (not a zip archive)");
        return false;
    }
    // Readers that took the first or the last of two same-named entries would show
    // different workbooks: such an archive is refused rather than read one way.
    const QStringList names = m_zip->getFileNameList();
    for (const QString& entry : names) {
        if (entry.endsWith(QLatin1Char('/')) || entry.endsWith(QLatin1Char('\\')))
            continue; // a folder
        const QString part = normalizePartName(entry);
        if (part.isEmpty())
            continue;
        const QString key = part.toLower();
        if (m_entries.contains(key)) {
            *error = tr("the zip archive holds two entries named %1").arg(part);
            return false;
        }
        m_entries.insert(key, entry);
    }
    return true;
}

bool Package::contains(const QString& part) const
{
    return m_entries.contains(part.toLower());
}

Part Package::read(const QString& part, QByteArray* out)
{
    const QString entry = m_entries.value(part.toLower());
    if (entry.isEmpty() || !m_zip->setCurrentFile(entry, QuaZip::csSensitive))
        return Part::Missing;
    QuaZipFileInfo64 info;
    if (!m_zip->getCurrentFileInfo(&info))
        return Part::Unreadable;
    // Unsigned: a zip64 size of 2^63 or more is not "negative, so small".
    if (info.uncompressedSize > kMaxPartSize)
        return Part::TooLarge;
    QuaZipFile file(m_zip.get());
    if (!file.open(QIODevice::ReadOnly))
        return Part::Unreadable;
    // What is really inflated is counted too, whatever the entry declares.
    QByteArray data;
    char buffer[64 * 1024];
    Part result = Part::Ok;
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            result = Part::Unreadable;
            break;
        }
        if (n == 0)
            break;
        if (quint64(data.size()) + quint64(n) > kMaxPartSize) {
            result = Part::TooLarge;
            break;
        }
        data.append(buffer, int(n));
    }
    const bool ok = file.getZipError() == UNZ_OK;
    file.close();
    if (result != Part::Ok)
        return result;
    if (!ok || file.getZipError() != UNZ_OK)
        return Part::Unreadable;
    *out = data;
    return Part::Ok;
}

} // namespace KXlsx
