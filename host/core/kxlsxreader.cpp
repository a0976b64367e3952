/*
 * Turns an .xlsx archive into a KXlsxContent: typed custom properties, the first sheet's name and
 * its non-empty cells as display text. The path overload checks the file and passes an open device
 * to the device overload, which inflates one part at a time with readPart() and parses it from
 * memory through KXmlReader. The order of parts matters: the workbook and its relationships name
 * the worksheet, and the shared strings must be loaded before readSheet() looks up indexes in
 * them. Once xl/workbook.xml is extracted nothing fails the read any more; later trouble leaves a
 * warning, a note or a fallback name.
 */
#include "kxlsxreader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <quazip.h>
#include <quazipfile.h>

namespace
{

// Parts larger than this are not read: a workbook's XML is never near it, and a
// crafted archive must not make the host inflate gigabytes.
constexpr quint64 kMaxPartSize = 128 * 1024 * 1024;

// A worksheet's bounds; references outside them are not cells of any sheet.
constexpr int kMaxRows = 1048576;
// The last column is XFD: 24 * 676 + 6 * 26 + 4 = 16384, so the highest 0-based index is 16383.
constexpr int kMaxColumns = 16384;

// Missing is kept apart from the failures because an absent part is fatal for the workbook, a note
// for the custom properties and ordinary for the shared strings.
enum class Part { Ok, Missing, Unreadable, TooLarge };

// Inflates one archive entry into memory. *out is written only on Ok, so a caller that ignores the
// result sees its array unchanged.
Part readPart(QuaZip& zip, const QString& name, QByteArray* out)
{
    // Names are matched without regard to case, so an archive that stores XL/Workbook.xml still
    // resolves.
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
        return Part::Missing;
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info))
        return Part::Unreadable;
    // Unsigned: a zip64 size of 2^63 or more is not "negative, so small".
    if (info.uncompressedSize > kMaxPartSize)
        return Part::TooLarge;
    QuaZipFile file(&zip);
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
        // Tested before the append, so data never grows past kMaxPartSize, which also keeps its
        // size within an int. Both operands are widened first so that the sum cannot wrap.
        if (quint64(data.size()) + quint64(n) > kMaxPartSize) {
            result = Part::TooLarge;
            break;
        }
        data.append(buffer, int(n));
    }
    // The error state is taken before close() and looked at again after it: closing an entry is
    // when its checksum is compared, so an entry that read to the end can still prove corrupt.
    const bool ok = file.getZipError() == UNZ_OK;
    file.close();
    if (result != Part::Ok)
        return result;
    if (!ok || file.getZipError() != UNZ_OK)
        return Part::Unreadable;
    *out = data;
    return Part::Ok;
}

// QXmlStreamReader keeps every open element in memory: a part of "<b>" repeated, a
// hundred kilobytes zipped, would take gigabytes. Every reader here goes through this
// one, which refuses XML nested deeper than any workbook's (a dozen levels at most).
class KXmlReader : public QXmlStreamReader
{
public:
    static constexpr int kMaxDepth = 256;

    explicit KXmlReader(const QByteArray& data) : QXmlStreamReader(data) {}

    // Every advance must go through here, because readNext() or the base class helpers would leave
    // m_depth wrong. A start element is counted as it is reported and an end element is already
    // uncounted: over an element a that holds one empty b, m_depth goes 1, 2, 1, 0.
    TokenType next()
    {
        const TokenType t = readNext();
        if (t == StartElement && ++m_depth > kMaxDepth)
            raiseError(QStringLiteral("elements nested deeper than %1").arg(kMaxDepth));
        else if (t == EndElement)
            --m_depth;
        // Not t: raiseError() has just turned the current token into Invalid when the depth limit
        // was passed.
        return tokenType();
    }
    // As readNextStartElement: true at a child's start, false at the current element's end.
    bool nextStartElement()
    {
        // Text and comments between children fall through both tests. An error or the end of the
        // document gives false too, so callers look at hasError() once their loop is over.
        while (next() != Invalid && !atEnd()) {
            if (isStartElement())
                return true;
            if (isEndElement())
                return false;
        }
        return false;
    }
    // As skipCurrentElement, from the current element's start to its end.
    void skip()
    {
        // The element's own start is part of this depth, so the loop ends on its own end tag:
        // begun at 3, it stops when m_depth drops to 2.
        const int depth = m_depth;
        while (!atEnd() && m_depth >= depth)
            next();
    }
    // As readElementText(SkipChildElements): the element's own text, children skipped.
    QString elementText()
    {
        QString text;
        const int depth = m_depth;
        while (!atEnd()) {
            next();
            // Only text at the element's own depth counts. For a v element holding 1, a child with
            // 2, then 3, the result is 13.
            if (isCharacters() && m_depth == depth)
                text += this->text();
            else if (isEndElement() && m_depth < depth)
                break;
        }
        return text;
    }

private:
    // Elements open at the current token; the root's start makes it 1.
    int m_depth = 0;
};

// Meaningful only once hasError() is true; the line is where parsing stopped.
QString xmlError(const QXmlStreamReader& xml)
{
    return QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
}

// readSheet() counts and leaves out a cell whose reference is Beyond, but places one whose
// reference is Malformed by its position in the row.
enum class Ref { Cell, Beyond, Malformed };

// "C12" -> row 11, column 2. Beyond for a well-formed reference past the sheet's last
// row or column, Malformed when it is no reference (letters, then digits only).
Ref parseCellRef(const QStringRef& ref, int* row, int* column)
{
    // *row and *column are written only when the result is Cell, so the defaults a caller put
    // there survive the other two.
    int i = 0;
    while (i < ref.size() && ref.at(i).isLetter())
        ++i;
    const int letters = i;
    qint64 r = 0;
    for (; i < ref.size(); ++i) {
        const ushort u = ref.at(i).unicode();
        if (u < '0' || u > '9')
            return Ref::Malformed;
        // Once r has passed kMaxRows, further digits are checked but not added, so a long run
        // cannot overflow and still ends as Beyond: 99999999 stays at 9999999.
        if (r <= kMaxRows)
            r = r * 10 + (u - '0');
    }
    // Both halves are needed: "12" has no letters and "C" has no digits.
    if (letters == 0 || i == letters)
        return Ref::Malformed;
    // No column name has more than three letters, so a longer run counts as past the last column
    // without being converted: ABCD1 is Beyond.
    const int c =
        letters <= 3 ? KXlsxReader::columnIndex(ref.left(letters).toString()) : kMaxColumns;
    // columnIndex() gives -1 for a letter such as É, which isLetter() let through above. Rows are
    // numbered from 1, so C0 is no reference.
    if (c < 0 || r < 1)
        return Ref::Malformed;
    if (r > kMaxRows || c >= kMaxColumns)
        return Ref::Beyond;
    *row = int(r - 1);
    *column = c;
    return Ref::Cell;
}

// The text of a string item, <si> of the shared strings or <is> of an inline string,
// with the reader on its start element: the <t> runs (plain or in rich-text <r>
// runs), never phonetic <rPh> text or the white space between elements. Iterative,
// so an item nested a hundred thousand deep costs no stack.
QString readStringItem(KXmlReader& xml)
{
    QString text;
    int depth = 0;     // below the item's element
    int textDepth = 0; // depth of the <t> being read, 0 outside one
    int phonetic = 0;  // open <rPh> elements
    while (!xml.atEnd()) {
        xml.next();
        if (xml.isStartElement()) {
            ++depth;
            // A counter rather than a flag, so text stays suppressed until the outermost of nested
            // rPh elements closes.
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (textDepth == 0 && xml.name() == QLatin1String("t"))
                textDepth = depth;
        } else if (xml.isEndElement()) {
            // The item's start tag was consumed before the call, so an end tag at depth 0 is the
            // item's own. The reader is left on it, as the callers' loops expect.
            if (depth == 0)
                break;
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            // Compared before depth is lowered, while it still is the depth of the closing
            // element. A t nested inside another did not change textDepth, so only the outer one
            // ends the run.
            if (depth == textDepth)
                textDepth = 0;
            --depth;
        } else if (xml.isCharacters() && textDepth > 0 && phonetic == 0) {
            // Runs are joined without a separator: two r runs with "ab" and "cd" give "abcd", even
            // with an rPh between them.
            text += xml.text();
        }
    }
    return text;
}

// Cells refer to strings by position, so each si adds an entry, even an empty one, or all later
// indexes would shift. On malformed XML the strings read so far are returned together with *error,
// which is otherwise left alone.
QStringList readSharedStrings(const QByteArray& data, QString* error)
{
    QStringList out;
    KXmlReader xml(data);
    while (!xml.atEnd()) {
        xml.next();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            out << readStringItem(xml);
    }
    if (xml.hasError())
        *error = xmlError(xml);
    return out;
}

// The first sheet's part name, from the workbook and its relationships.
QString firstSheetPart(const QByteArray& workbook, const QByteArray& rels, QString* sheetName)
{
    // Works in two steps: the first sheet element in the workbook gives the shown name and a
    // relationship id, then the relationships turn that id into a part name. *sheetName is set
    // even when the second step finds nothing and the result is empty.
    QString rid;
    KXmlReader wb(workbook);
    while (!wb.atEnd()) {
        wb.next();
        if (wb.isStartElement() && wb.name() == QLatin1String("sheet")) {
            *sheetName = wb.attributes().value(QLatin1String("name")).toString();
            // Compares local names, so r:id is found whatever prefix the file binds, while sheetId
            // does not match.
            for (const QXmlStreamAttribute& a : wb.attributes())
                if (a.name() == QLatin1String("id"))
                    rid = a.value().toString();
            break;
        }
    }
    if (rid.isEmpty())
        return QString();
    KXmlReader rx(rels);
    while (!rx.atEnd()) {
        rx.next();
        if (rx.isStartElement() && rx.name() == QLatin1String("Relationship") &&
            rx.attributes().value(QLatin1String("Id")) == rid) {
            QString target = rx.attributes().value(QLatin1String("Target")).toString();
            // A leading slash means the archive's root, and entry names carry no such slash; other
            // targets are relative to the workbook's folder. So /xl/worksheets/sheet1.xml loses
            // its slash and worksheets/sheet2.xml becomes xl/worksheets/sheet2.xml.
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return QString();
}

// Fifteen significant digits hide binary rounding: a stored 0.30000000000000004 shows as 0.3.
// Larger whole numbers turn to exponent form, and text that is no number, the empty string
// included, comes back unchanged.
QString numberText(const QString& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QString::number(d, 'g', 15) : v;
}

// Appends the cells in document order. Row and cell references may be absent, so a running
// position stands in for them. Cells read before an XML error stay in *out.
void readSheet(const QByteArray& data, const QStringList& shared, KXlsxContent* out, QString* error)
{
    KXmlReader xml(data);
    // Starts one before the first row, so that a first row element without a number becomes row 0.
    int row = -1;
    int nextColumn = 0;
    int outside = 0; // cells beyond the sheet's bounds, left out
    while (!xml.atEnd()) {
        xml.next();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            int r = 0, c = 0;
            // The added letter lets parseCellRef() check a bare row number: 5 becomes A5 and gives
            // row 4. Without the attribute only A is left, which is Malformed and so takes the
            // next row.
            const QString ref =
                QStringLiteral("A") + xml.attributes().value(QLatin1String("r")).toString();
            switch (parseCellRef(QStringRef(&ref), &r, &c)) {
            case Ref::Cell:
                row = r;
                break;
            case Ref::Beyond:
                // One past the last 0-based row, so cells here without a reference of their own
                // fail the bounds test below and are counted as outside.
                row = kMaxRows;
                break;
            case Ref::Malformed:
                // The row after the previous one. The cap keeps row at kMaxRows + 1 or less
                // however many unnumbered rows follow, so it cannot overflow.
                row = qMin(row, kMaxRows) + 1;
                break;
            }
            nextColumn = 0;
        } else if (xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes attrs = xml.attributes();
            // The position for a cell without a usable reference: the current row, or row 0 before
            // any row element, and the column after the previous cell. A valid reference replaces
            // both, even where it disagrees with the row's number.
            int r = qMax(row, 0), c = nextColumn;
            bool beyond = false;
            if (attrs.hasAttribute(QLatin1String("r")))
                beyond = parseCellRef(attrs.value(QLatin1String("r")), &r, &c) == Ref::Beyond;
            // A following cell without a reference goes to the right of this one: after C5, c is 2
            // and nextColumn becomes 3. A cell beyond the sheet does not move the position.
            if (!beyond)
                nextColumn = qMin(c, kMaxColumns) + 1;
            const QString type = attrs.value(QLatin1String("t")).toString();
            QString value, inlineText;
            // Consumes the cell up to its end tag, so each branch must leave the reader on the
            // child's end tag. A formula is among the children skipped; its stored result comes
            // from v.
            while (xml.nextStartElement()) {
                if (xml.name() == QLatin1String("v"))
                    value = xml.elementText();
                else if (xml.name() == QLatin1String("is"))
                    inlineText = readStringItem(xml);
                else
                    xml.skip();
            }
            QString text;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = value.toInt(&ok);
                // value() gives an empty string for an index outside the list, so a cell pointing
                // past the shared strings is dropped below like an empty one.
                text = ok ? shared.value(i) : QString();
            } else if (type == QLatin1String("inlineStr")) {
                text = inlineText;
            } else if (type == QLatin1String("b")) {
                text =
                    value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                text = value;
            } else {
                // Covers cells with no type as well as unlisted types. No style is read, so a date
                // stored as a serial number shows as that number.
                text = numberText(value);
            }
            // Comes before the bounds test, so cells without text neither widen the sheet's counts
            // nor add to the number left out.
            if (text.isEmpty())
                continue;
            if (beyond || r >= kMaxRows || c >= kMaxColumns) {
                ++outside;
                continue;
            }
            out->cells.append({r, c, text});
            // The counts are one past the highest index, not the number of filled rows: a lone
            // cell at C12 gives 12 rows and 3 columns.
            out->rowCount = qMax(out->rowCount, r + 1);
            out->columnCount = qMax(out->columnCount, c + 1);
        }
    }
    if (xml.hasError())
        *error = xmlError(xml);
    if (outside > 0)
        out->warnings << QCoreApplication::translate(
                             "KXlsxReader", "%1 cell(s) beyond row 1048576 or column XFD left out")
                             .arg(outside);
}

} // namespace

namespace KXlsxReader
{

// Letters are digits 1 to 26 with no zero, hence the 1 taken off before each modulo and division.
// Column 27: c is 28, 27 % 26 = 1 gives B, then 27 / 26 = 1 gives A, so AB. A negative column
// gives an empty string.
QString columnName(int column)
{
    QString out;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        out.prepend(QChar('A' + (c - 1) % 26));
    return out;
}

// The reverse of columnName(), also taking lower case: AB is 1 * 26 + 2 - 1 = 27. Three letters
// can still lie past the sheet, as XFE does with 16384, so callers must check the upper bound.
int columnIndex(const QString& name)
{
    if (name.isEmpty() || name.size() > 3)
        return -1;
    int c = 0;
    for (QChar ch : name) {
        const ushort u = ch.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            return -1;
        c = c * 26 + (u - 'A' + 1);
    }
    return c - 1;
}

// *date is written only on success.
bool isoToOleDate(const QString& text, double* date)
{
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!t.isValid())
        return false;
    // OLE dates count days from 1899-12-30, in the time given (UTC for "Z" times).
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // Milliseconds divided by those of a day leave the time as the fraction: 2024-05-01T12:00:00Z
    // gives 45413.5.
    const qint64 ms = epoch.msecsTo(t.toUTC());
    *date = double(ms) / 86400000.0;
    return true;
}

// Collects into a local list and assigns it only after the whole part has parsed, so a failure
// leaves *out as it was. error may be null.
bool parseCustomProperties(const QByteArray& data, QVector<KCustomProperty>* out, QString* error)
{
    QVector<KCustomProperty> props;
    KXmlReader xml(data);
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.next();
        if (!xml.isStartElement())
            continue;
        // The first start element is the root. A wrong one is raised as a reader error so that it
        // leaves through the same check as broken XML; data without any root gets its own message
        // there.
        if (!sawRoot) {
            sawRoot = true;
            if (xml.name() != QLatin1String("Properties")) {
                xml.raiseError(QStringLiteral("root element is not Properties"));
                break;
            }
            continue;
        }
        // Skipped with its whole subtree, so a property nested in some other element is not taken
        // for one of the list.
        if (xml.name() != QLatin1String("property")) {
            xml.skip();
            continue;
        }
        // Starts as VT_EMPTY and stays so when the kind is unknown or the text does not convert.
        // It is appended all the same, so the name remains listed.
        KCustomProperty p;
        p.name = xml.attributes().value(QLatin1String("name")).toString();
        // The value is the property's one child element, e.g. <vt:lpwstr>.
        if (xml.nextStartElement()) {
            const QString kind = xml.name().toString();
            const QString text = xml.elementText();
            if (kind == QLatin1String("lpwstr") || kind == QLatin1String("lpstr")) {
                p.type = VT_BSTR;
                p.value = text;
            } else if (kind == QLatin1String("i4") || kind == QLatin1String("int")) {
                bool ok = false;
                // toInt() fails outside the 32-bit range instead of wrapping, so 3000000000 leaves
                // the property VT_EMPTY.
                const int v = text.trimmed().toInt(&ok);
                if (ok) {
                    p.type = VT_I4;
                    p.value = v;
                }
            } else if (kind == QLatin1String("r8")) {
                bool ok = false;
                const double v = text.trimmed().toDouble(&ok);
                if (ok) {
                    p.type = VT_R8;
                    p.value = v;
                }
            } else if (kind == QLatin1String("bool")) {
                const QString t = text.trimmed().toLower();
                if (t == QLatin1String("true") || t == QLatin1String("1")) {
                    p.type = VT_BOOL;
                    p.value = true;
                } else if (t == QLatin1String("false") || t == QLatin1String("0")) {
                    p.type = VT_BOOL;
                    p.value = false;
                }
            } else if (kind == QLatin1String("filetime")) {
                double d = 0;
                if (isoToOleDate(text, &d)) {
                    p.type = VT_DATE;
                    p.value = d;
                } else {
                    // A time that cannot be parsed is kept as its text.
                    p.type = VT_BSTR;
                    p.value = text;
                }
            }
            // Skip anything after the value up to </property>.
            while (xml.nextStartElement())
                xml.skip();
        }
        props.append(p);
    }
    if (xml.hasError() || !sawRoot) {
        if (error)
            *error = sawRoot ? xmlError(xml) : QStringLiteral("no XML document");
        return false;
    }
    *out = props;
    return true;
}

bool read(const QString& path, KXlsxContent* out, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Non-blocking, so a pipe given as a workbook is refused instead of waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the calls that build the message may change errno.
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return fail(QCoreApplication::translate("KXlsxReader", "no such file"));
        if (err == EACCES || err == EPERM)
            return fail(QCoreApplication::translate("KXlsxReader", "permission denied"));
        return fail(QCoreApplication::translate("KXlsxReader", "cannot be opened (%1)")
                        .arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the path is replaced in between.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return fail(folder ? QCoreApplication::translate("KXlsxReader", "a folder, not a file")
                           : QCoreApplication::translate(
                                 "KXlsxReader", "not a regular file (a pipe, socket or device)"));
    }
    QFile file;
    // From a successful open on, QFile owns the descriptor and closes it when it goes out of
    // scope; after a failed one it must be closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QCoreApplication::translate("KXlsxReader", "cannot be opened (%1)")
                        .arg(file.errorString()));
    }
    return read(&file, out, error);
}

bool read(QIODevice* device, KXlsxContent* out, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // What the file starts with tells a damaged archive from something else entirely.
    const QByteArray head = device->peek(4);
    // Nothing to peek at although the device reports a size is a read error; with size 0 it is an
    // empty file, handled next.
    if (head.isEmpty() && device->size() > 0)
        return fail(QCoreApplication::translate("KXlsxReader", "cannot be read (%1)")
                        .arg(device->errorString()));
    if (head.isEmpty())
        return fail(QCoreApplication::translate(
            "KXlsxReader", "not an .xlsx workbook (an empty file, not a zip archive)"));
    QuaZip zip(device);
    if (!zip.open(QuaZip::mdUnzip)) {
        // PK opens a zip's first entry header, so such data was a zip that is cut short or corrupt
        // rather than another format.
        if (head.startsWith("PK"))
            return fail(QCoreApplication::translate("KXlsxReader", "the zip archive is damaged"));
        return fail(QCoreApplication::translate("KXlsxReader",
                                                "not an .xlsx workbook (not a zip archive)"));
    }
    // Filled locally and assigned to *out at the very end, so the failing returns leave the
    // caller's object untouched.
    KXlsxContent content;
    QByteArray workbook;
    switch (readPart(zip, QStringLiteral("xl/workbook.xml"), &workbook)) {
    case Part::Missing:
        return fail(QCoreApplication::translate("KXlsxReader",
                                                "not an .xlsx workbook (no xl/workbook.xml)"));
    case Part::Unreadable:
        return fail(
            QCoreApplication::translate("KXlsxReader", "the archive is damaged (xl/workbook.xml)"));
    case Part::TooLarge:
        return fail(
            QCoreApplication::translate("KXlsxReader", "xl/workbook.xml is larger than 128 MB"));
    case Part::Ok:
        break;
    }

    QByteArray custom;
    switch (readPart(zip, QStringLiteral("docProps/custom.xml"), &custom)) {
    case Part::Missing:
        // Ordinary for a workbook not made from a template: noted, not warned about.
        content.notes << QStringLiteral("no docProps/custom.xml; no custom properties");
        break;
    case Part::Unreadable:
    case Part::TooLarge:
        content.warnings << QStringLiteral(
            "docProps/custom.xml cannot be read; opened without custom properties");
        break;
    case Part::Ok: {
        QString why;
        if (!parseCustomProperties(custom, &content.properties, &why))
            content.warnings << QStringLiteral("docProps/custom.xml is malformed (%1); opened "
                                               "without custom properties")
                                    .arg(why);
        break;
    }
    }

    QByteArray rels, shared, sheet;
    // The result is not needed: without relationships rels stays empty, no target is found, and
    // the usual name of a first sheet is tried below.
    readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), &rels);
    QString sheetPart = firstSheetPart(workbook, rels, &content.sheetName);
    if (sheetPart.isEmpty())
        sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    QStringList strings;
    switch (readPart(zip, QStringLiteral("xl/sharedStrings.xml"), &shared)) {
    case Part::Ok: {
        QString why;
        strings = readSharedStrings(shared, &why);
        // A partial list is still used, so the message, not the list, tells whether the part was
        // malformed.
        if (!why.isEmpty())
            content.warnings << QCoreApplication::translate(
                                    "KXlsxReader", "xl/sharedStrings.xml is malformed (%1)")
                                    .arg(why);
        break;
    }
    case Part::Unreadable:
    case Part::TooLarge:
        content.warnings << QCoreApplication::translate("KXlsxReader",
                                                        "xl/sharedStrings.xml cannot be read");
        break;
    // Ordinary for a workbook that holds only numbers or inline strings.
    case Part::Missing:
        break;
    }
    // Missing, damaged and too large end in the same warning, and the read succeeds with the
    // properties but no cells.
    if (readPart(zip, sheetPart, &sheet) == Part::Ok) {
        QString why;
        readSheet(sheet, strings, &content, &why);
        if (!why.isEmpty())
            content.warnings << QCoreApplication::translate("KXlsxReader", "%1 is malformed (%2)")
                                    .arg(sheetPart, why);
    } else {
        content.warnings << QCoreApplication::translate("KXlsxReader",
                                                        "the first worksheet (%1) cannot be read")
                                .arg(sheetPart);
    }
    zip.close();
    *out = content;
    return true;
}

} // namespace KXlsxReader
