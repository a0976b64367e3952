#include "kxlsxreader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>

namespace
{

// Parts larger than this are not read: a workbook's XML is never near it, and a
// crafted archive must not make the host inflate gigabytes.
constexpr qint64 kMaxPartSize = 128 * 1024 * 1024;

enum class Part { Ok, Missing, Unreadable };

Part readPart(QuaZip& zip, const QString& name, QByteArray* out)
{
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
        return Part::Missing;
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info) || qint64(info.uncompressedSize) > kMaxPartSize)
        return Part::Unreadable;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return Part::Unreadable;
    *out = file.readAll();
    const bool ok = file.getZipError() == UNZ_OK;
    file.close();
    return ok && file.getZipError() == UNZ_OK ? Part::Ok : Part::Unreadable;
}

QString xmlError(const QXmlStreamReader& xml)
{
    return QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
}

// "C12" -> row 11, column 2; false when it is not a cell reference.
bool parseCellRef(const QStringRef& ref, int* row, int* column)
{
    int i = 0;
    QString letters;
    while (i < ref.size() && ref.at(i).isLetter())
        letters += ref.at(i++);
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    const int c = KXlsxReader::columnIndex(letters);
    if (!ok || r < 1 || c < 0)
        return false;
    *row = r - 1;
    *column = c;
    return true;
}

QStringList readSharedStrings(const QByteArray& data, QString* error)
{
    QStringList out;
    QXmlStreamReader xml(data);
    QString current;
    bool inSi = false;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (xml.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (xml.name() == QLatin1String("t") && inSi && phonetic == 0) {
                current += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("si")) {
                out << current;
                inSi = false;
            } else if (xml.name() == QLatin1String("rPh")) {
                --phonetic;
            }
        }
    }
    if (xml.hasError())
        *error = xmlError(xml);
    return out;
}

// The first sheet's part name, from the workbook and its relationships.
QString firstSheetPart(const QByteArray& workbook, const QByteArray& rels, QString* sheetName)
{
    QString rid;
    QXmlStreamReader wb(workbook);
    while (!wb.atEnd()) {
        wb.readNext();
        if (wb.isStartElement() && wb.name() == QLatin1String("sheet")) {
            *sheetName = wb.attributes().value(QLatin1String("name")).toString();
            for (const QXmlStreamAttribute& a : wb.attributes())
                if (a.name() == QLatin1String("id"))
                    rid = a.value().toString();
            break;
        }
    }
    if (rid.isEmpty())
        return QString();
    QXmlStreamReader rx(rels);
    while (!rx.atEnd()) {
        rx.readNext();
        if (rx.isStartElement() && rx.name() == QLatin1String("Relationship") &&
            rx.attributes().value(QLatin1String("Id")) == rid) {
            QString target = rx.attributes().value(QLatin1String("Target")).toString();
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return QString();
}

QString numberText(const QString& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QString::number(d, 'g', 15) : v;
}

void readSheet(const QByteArray& data, const QStringList& shared, KXlsxContent* out, QString* error)
{
    QXmlStreamReader xml(data);
    int row = -1;
    int nextColumn = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            row = ok && r > 0 ? r - 1 : row + 1;
            nextColumn = 0;
        } else if (xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes attrs = xml.attributes();
            int r = qMax(row, 0), c = nextColumn;
            if (attrs.hasAttribute(QLatin1String("r")) &&
                !parseCellRef(attrs.value(QLatin1String("r")), &r, &c)) {
                r = qMax(row, 0);
                c = nextColumn;
            }
            nextColumn = c + 1;
            const QString type = attrs.value(QLatin1String("t")).toString();
            QString value, inlineText;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else if (xml.name() == QLatin1String("is"))
                    inlineText = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else
                    xml.skipCurrentElement();
            }
            QString text;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = value.toInt(&ok);
                text = ok ? shared.value(i) : QString();
            } else if (type == QLatin1String("inlineStr")) {
                text = inlineText;
            } else if (type == QLatin1String("b")) {
                text =
                    value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                text = value;
            } else {
                text = numberText(value);
            }
            if (text.isEmpty())
                continue;
            out->cells.append({r, c, text});
            out->rowCount = qMax(out->rowCount, r + 1);
            out->columnCount = qMax(out->columnCount, c + 1);
        }
    }
    if (xml.hasError())
        *error = xmlError(xml);
}

} // namespace

namespace KXlsxReader
{

QString columnName(int column)
{
    QString out;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        out.prepend(QChar('A' + (c - 1) % 26));
    return out;
}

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

bool isoToOleDate(const QString& text, double* date)
{
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!t.isValid())
        return false;
    // OLE dates count days from 1899-12-30, in the time given (UTC for "Z" times).
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const qint64 ms = epoch.msecsTo(t.toUTC());
    *date = double(ms) / 86400000.0;
    return true;
}

bool parseCustomProperties(const QByteArray& data, QVector<KCustomProperty>* out, QString* error)
{
    QVector<KCustomProperty> props;
    QXmlStreamReader xml(data);
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (!sawRoot) {
            sawRoot = true;
            if (xml.name() != QLatin1String("Properties")) {
                xml.raiseError(QStringLiteral("root element is not Properties"));
                break;
            }
            continue;
        }
        if (xml.name() != QLatin1String("property")) {
            xml.skipCurrentElement();
            continue;
        }
        KCustomProperty p;
        p.name = xml.attributes().value(QLatin1String("name")).toString();
        // The value is the property's one child element, e.g. <vt:lpwstr>.
        if (xml.readNextStartElement()) {
            const QString kind = xml.name().toString();
            const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
            if (kind == QLatin1String("lpwstr") || kind == QLatin1String("lpstr")) {
                p.type = VT_BSTR;
                p.value = text;
            } else if (kind == QLatin1String("i4") || kind == QLatin1String("int")) {
                bool ok = false;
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
                    p.type = VT_BSTR;
                    p.value = text;
                }
            }
            // Skip anything after the value up to </property>.
            while (xml.readNextStartElement())
                xml.skipCurrentElement();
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
    const QFileInfo fi(path);
    if (!fi.exists())
        return fail(QCoreApplication::translate("KXlsxReader", "no such file"));
    if (!fi.isFile())
        return fail(QCoreApplication::translate("KXlsxReader", "not a file"));
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return fail(QCoreApplication::translate("KXlsxReader",
                                                "not an .xlsx workbook (not a zip archive)"));
    KXlsxContent content;
    QByteArray workbook;
    switch (readPart(zip, QStringLiteral("xl/workbook.xml"), &workbook)) {
    case Part::Missing:
        return fail(QCoreApplication::translate("KXlsxReader",
                                                "not an .xlsx workbook (no xl/workbook.xml)"));
    case Part::Unreadable:
        return fail(
            QCoreApplication::translate("KXlsxReader", "the archive is damaged (xl/workbook.xml)"));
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
    readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), &rels);
    QString sheetPart = firstSheetPart(workbook, rels, &content.sheetName);
    if (sheetPart.isEmpty())
        sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    QStringList strings;
    if (readPart(zip, QStringLiteral("xl/sharedStrings.xml"), &shared) == Part::Ok) {
        QString why;
        strings = readSharedStrings(shared, &why);
        if (!why.isEmpty())
            content.warnings << QCoreApplication::translate(
                                    "KXlsxReader", "xl/sharedStrings.xml is malformed (%1)")
                                    .arg(why);
    }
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
