// The workbook part (its sheets and date system) and the string items of the shared
// strings part and of inline strings.

#include "kxlsxparts.h"
#include "kxlsxxml.h"

namespace KXlsx
{

namespace
{

bool isTrue(const QStringRef& v)
{
    return v == QLatin1String("1") || v == QLatin1String("true");
}

} // namespace

WorkbookInfo readWorkbook(const QByteArray& data, QString* error)
{
    WorkbookInfo info;
    bool haveFirst = false;
    XmlReader wb(data);
    while (!wb.atEnd()) {
        wb.next();
        if (!wb.isStartElement())
            continue;
        if (info.root.isEmpty()) {
            info.root = wb.name().toString();
            if (info.root != QLatin1String("workbook"))
                return info;
        } else if (wb.name() == QLatin1String("workbookPr")) {
            info.date1904 = isTrue(wb.attribute(QLatin1String("date1904")));
        } else if (wb.name() == QLatin1String("sheet")) {
            const QStringRef state = wb.attribute(QLatin1String("state"));
            const bool hidden =
                state == QLatin1String("hidden") || state == QLatin1String("veryHidden");
            if (!haveFirst || !hidden) {
                info.sheetName = wb.attribute(QLatin1String("name")).toString();
                info.sheetId = wb.attribute(QLatin1String("id")).toString();
                haveFirst = true;
            }
            if (!hidden)
                break;
        }
    }
    if (wb.hasError())
        *error = xmlError(wb);
    return info;
}

// The <t> runs (plain or in rich-text <r> runs), never phonetic <rPh> text or the white
// space between elements. Iterative, so an item nested a hundred thousand deep costs no
// stack.
QString readStringItem(XmlReader& xml)
{
    QString text;
    int depth = 0;     // below the item's element
    int textDepth = 0; // depth of the <t> being read, 0 outside one
    int phonetic = 0;  // open <rPh> elements
    while (!xml.atEnd()) {
        xml.next();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (textDepth == 0 && xml.name() == QLatin1String("t"))
                textDepth = depth;
        } else if (xml.isEndElement()) {
            if (depth == 0)
                break;
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            if (depth == textDepth)
                textDepth = 0;
            --depth;
        } else if (xml.isCharacters() && textDepth > 0 && phonetic == 0) {
            text += xml.text();
        }
    }
    return decodeEscapes(text);
}

QStringList readSharedStrings(const QByteArray& data, QString* error)
{
    QStringList out;
    XmlReader xml(data);
    while (!xml.atEnd()) {
        xml.next();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            out << readStringItem(xml);
    }
    if (xml.hasError())
        *error = xmlError(xml);
    return out;
}

} // namespace KXlsx
