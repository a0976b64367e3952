/*
 * Opens a workbook and gathers its custom properties and first visible sheet into one
 * KXlsxContent. The path overload vets the file and passes it to the device overload, which opens
 * the package, follows its relationships to the workbook part and from there reads the properties
 * and the sheet. Failing to open the package or to find a workbook in it ends the read with an
 * error. Later trouble only adds to the content's warnings or notes, so a damaged workbook still
 * shows what could be read. The helpers share the Package and the content being filled.
 */
#include "kxlsxreader.h"

#include "kxlsxcellformat.h"
#include "kxlsxpackage.h"
#include "kxlsxparts.h"
#include "kxlsxrelationships.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace KXlsx;

namespace
{

QString tr(const char* text)
{
    return QCoreApplication::translate("KXlsxReader", text);
}

// What a package that holds no workbook holds instead, when it says so; empty otherwise.
QString otherDocument(Package& zip, const QString& root)
{
    QByteArray mime;
    // An OpenDocument file names its type in this entry. The tests below look for a substring, so
    // a template type such as ".spreadsheet-template" counts as a spreadsheet too.
    if (zip.read(QStringLiteral("mimetype"), &mime) == Part::Ok &&
        mime.startsWith("application/vnd.oasis.opendocument.")) {
        if (mime.contains(".spreadsheet"))
            return tr("not an .xlsx workbook (an OpenDocument spreadsheet)");
        if (mime.contains(".text"))
            return tr("not an .xlsx workbook (an OpenDocument text document)");
        if (mime.contains(".presentation"))
            return tr("not an .xlsx workbook (an OpenDocument presentation)");
        return tr("not an .xlsx workbook (an OpenDocument file)");
    }
    // root is empty when there was no workbook part to parse; then only the presence of the other
    // format's main part can tell.
    if (root == QLatin1String("presentation") ||
        zip.contains(QStringLiteral("ppt/presentation.xml")))
        return tr("not an .xlsx workbook (a presentation)");
    if (root == QLatin1String("document") || zip.contains(QStringLiteral("word/document.xml")))
        return tr("not an .xlsx workbook (a Word document)");
    return QString();
}

// The relationships of part; a part without any has none. Malformed ones are warned of.
QVector<Relationship> relationshipsOf(Package& zip, const QString& part, KXlsxContent* content)
{
    const QString name = relationshipsPartOf(part);
    QByteArray xml;
    // A part that cannot be read is treated like a missing one, without a warning; partOf then
    // falls back on the usual names.
    if (zip.read(name, &xml) != Part::Ok)
        return {};
    QString why;
    QVector<Relationship> rels = parseRelationships(xml, part, &why);
    if (!why.isEmpty())
        content->warnings << tr("%1 is malformed (%2)").arg(name, why);
    // Relationships parsed before an error are still returned, so one bad entry need not lose the
    // sheet.
    return rels;
}

// The part a relationship of this kind names, else the name producers give it.
QString partOf(const QVector<Relationship>& rels, const QString& kind, const QString& usual)
{
    // findByType gives null when no relationship has this kind. The target is returned as a
    // QString of its own, so the result does not depend on rels staying alive.
    const Relationship* r = findByType(rels, kind);
    return r ? r->target : usual;
}

void readCustomProperties(Package& zip, const QString& part, KXlsxContent* content)
{
    QByteArray custom;
    switch (zip.read(part, &custom)) {
    case Part::Missing:
        // Ordinary for a workbook not made from a template: noted, not warned about.
        content->notes << QStringLiteral("no docProps/custom.xml; no custom properties");
        break;
    case Part::Unreadable:
    case Part::TooLarge:
        content->warnings << QStringLiteral(
            "docProps/custom.xml cannot be read; opened without custom properties");
        break;
    case Part::Ok: {
        QString why;
        // parseCustomProperties assigns its output only on success, so a malformed part leaves
        // content->properties empty rather than half filled.
        if (!KXlsxReader::parseCustomProperties(custom, &content->properties, &why))
            content->warnings << QStringLiteral("docProps/custom.xml is malformed (%1); opened "
                                                "without custom properties")
                                     .arg(why);
        break;
    }
    }
}

QStringList readStrings(Package& zip, const QString& part, KXlsxContent* content)
{
    QByteArray shared;
    QStringList strings;
    switch (zip.read(part, &shared)) {
    case Part::Ok: {
        QString why;
        // Strings read before an error are kept, since cells refer to them by index and the early
        // ones still resolve.
        strings = readSharedStrings(shared, &why);
        if (!why.isEmpty())
            content->warnings << tr("%1 is malformed (%2)").arg(part, why);
        break;
    }
    case Part::Unreadable:
    case Part::TooLarge:
        content->warnings << tr("%1 cannot be read").arg(part);
        break;
    // No warning: a workbook whose cells use no shared strings may lack this part, and the list
    // stays empty.
    case Part::Missing:
        break;
    }
    return strings;
}

void readStyles(Package& zip, const QString& part, CellFormatter* format, KXlsxContent* content)
{
    QByteArray styles;
    QString why;
    switch (zip.read(part, &styles)) {
    case Part::Ok:
        if (!format->setStyles(styles, &why))
            content->warnings
                << tr("%1 is malformed (%2); numbers are shown unformatted").arg(part, why);
        break;
    case Part::Unreadable:
    case Part::TooLarge:
        content->warnings << tr("%1 cannot be read; numbers are shown unformatted").arg(part);
        break;
    // Without a style sheet the formatter keeps its default styles, and nothing is reported.
    case Part::Missing:
        break;
    }
}

// Reads the workbook part into *info; false with *error when there is no workbook.
bool readWorkbookPart(Package& zip, const QString& part, WorkbookInfo* info, KXlsxContent* content,
                      QString* error)
{
    QByteArray workbook;
    switch (zip.read(part, &workbook)) {
    case Part::Missing: {
        // Nothing has been parsed yet, so there is no root name to pass and the archive's entries
        // must identify the document.
        const QString other = otherDocument(zip, QString());
        *error = !other.isEmpty() ? other : tr("not an .xlsx workbook (no %1)").arg(part);
        return false;
    }
    case Part::Unreadable:
        *error = tr("the archive is damaged (%1)").arg(part);
        return false;
    case Part::TooLarge:
        *error = tr("%1 is larger than 128 MB").arg(part);
        return false;
    case Part::Ok:
        break;
    }
    QString why;
    *info = readWorkbook(workbook, &why);
    // A different root element is fatal, and it is tested before the parse error so that the user
    // learns what the document is. An empty root, from XML that broke before any element, passes
    // this test and ends as a warning.
    if (!info->root.isEmpty() && info->root != QLatin1String("workbook")) {
        const QString other = otherDocument(zip, info->root);
        *error =
            !other.isEmpty() ? other : tr("not an .xlsx workbook (%1 is no workbook)").arg(part);
        return false;
    }
    if (!why.isEmpty())
        content->warnings << tr("%1 is malformed (%2)").arg(part, why);
    return true;
}

void readFirstSheet(Package& zip, const QString& workbookPart, const WorkbookInfo& info,
                    KXlsxContent* content)
{
    const QVector<Relationship> rels = relationshipsOf(zip, workbookPart, content);
    // Keeps the trailing slash: "xl/workbook.xml" gives "xl/". With no slash lastIndexOf returns
    // -1, so left(0) gives an empty folder and the names below are looked up at the top of the
    // package.
    const QString folder = workbookPart.left(workbookPart.lastIndexOf(QLatin1Char('/')) + 1);
    const Relationship* sheetRel = findById(rels, info.sheetId);
    // An unknown or empty sheet id falls back on the usual name, which lets a workbook with
    // damaged relationships still show a sheet.
    const QString sheetPart =
        sheetRel ? sheetRel->target : folder + QStringLiteral("worksheets/sheet1.xml");
    // Strings, date system and styles must all be in place before readSheet, which takes them as
    // const input to fill the cells.
    const QStringList strings = readStrings(
        zip,
        partOf(rels, QStringLiteral("sharedStrings"), folder + QStringLiteral("sharedStrings.xml")),
        content);
    CellFormatter format;
    format.setDate1904(info.date1904);
    readStyles(zip, partOf(rels, QStringLiteral("styles"), folder + QStringLiteral("styles.xml")),
               &format, content);
    QByteArray sheet;
    if (zip.read(sheetPart, &sheet) == Part::Ok) {
        QString why;
        readSheet(sheet, strings, format, content, &why);
        if (!why.isEmpty())
            content->warnings << tr("%1 is malformed (%2)").arg(sheetPart, why);
    } else {
        // Missing, unreadable and too large are reported alike; the open still succeeds, with no
        // cells.
        content->warnings << tr("the first worksheet (%1) cannot be read").arg(sheetPart);
    }
}

} // namespace

namespace KXlsxReader
{

bool read(const QString& path, KXlsxContent* out, QString* error)
{
    // error may be null here, so the exits below go through this instead of writing to it
    // directly.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Non-blocking, so a pipe given as a workbook is refused instead of waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because later library calls may overwrite errno.
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return fail(QCoreApplication::translate("KXlsxReader", "no such file"));
        if (err == EACCES || err == EPERM)
            return fail(QCoreApplication::translate("KXlsxReader", "permission denied"));
        return fail(QCoreApplication::translate("KXlsxReader", "cannot be opened (%1)")
                        .arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    // Asks about the open descriptor rather than the path, so the file tested is the one read even
    // if the path is replaced meanwhile.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return fail(folder ? QCoreApplication::translate("KXlsxReader", "a folder, not a file")
                           : QCoreApplication::translate(
                                 "KXlsxReader", "not a regular file (a pipe, socket or device)"));
    }
    QFile file;
    // From here on the QFile owns the descriptor and closes it when this function returns. If open
    // fails, the descriptor has to be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QCoreApplication::translate("KXlsxReader", "cannot be opened (%1)")
                        .arg(file.errorString()));
    }
    return read(&file, out, error);
}

bool read(QIODevice* device, KXlsxContent* out, QString* error)
{
    // The helpers write their reason without a null test, so they get this local string and the
    // caller's pointer is tested once per exit.
    QString why;
    Package zip;
    if (!zip.open(device, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // Filled locally and copied to *out only at the end, so a failed read leaves the caller's
    // content as it was.
    KXlsxContent content;
    // The package's relationships name its main part and its properties.
    const QVector<Relationship> rels = relationshipsOf(zip, QString(), &content);
    const QString workbookPart =
        partOf(rels, QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml"));
    WorkbookInfo info;
    // The last step that can fail the read; the ones after it return nothing and report through
    // content.
    if (!readWorkbookPart(zip, workbookPart, &info, &content, &why)) {
        if (error)
            *error = why;
        return false;
    }
    content.sheetName = info.sheetName;
    readCustomProperties(
        zip,
        partOf(rels, QStringLiteral("custom-properties"), QStringLiteral("docProps/custom.xml")),
        &content);
    // Comes after readWorkbookPart because it needs the sheet id and date system from info.
    readFirstSheet(zip, workbookPart, info, &content);
    *out = content;
    return true;
}

} // namespace KXlsxReader
