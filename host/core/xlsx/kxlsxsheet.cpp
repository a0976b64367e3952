// A worksheet part: its cells, as the sheet shows them, and its merged ranges.

#include "kxlsxcellformat.h"
#include "kxlsxparts.h"
#include "kxlsxxml.h"

#include <QCoreApplication>

namespace KXlsx
{

// Takes letters, then digits, and nothing after them. The outputs are written only for Ref::Cell;
// readCell relies on this to keep its counted position when a reference is malformed.
Ref parseCellRef(const QStringRef& ref, int* row, int* column)
{
    int i = 0;
    while (i < ref.size() && ref.at(i).isLetter())
        ++i;
    const int letters = i;
    qint64 r = 0;
    for (; i < ref.size(); ++i) {
        const ushort u = ref.at(i).unicode();
        if (u < '0' || u > '9')
            return Ref::Malformed;
        // Once r has passed kMaxRows it stops growing, so a long run of digits cannot overflow it,
        // while the loop still checks that the rest are digits.
        if (r <= kMaxRows)
            r = r * 10 + (u - '0');
    }
    if (letters == 0 || i == letters)
        return Ref::Malformed;
    // Four or more letters are past the last column whatever they spell, so they count as Beyond
    // rather than Malformed.
    const int c =
        letters <= 3 ? KXlsxReader::columnIndex(ref.left(letters).toString()) : kMaxColumns;
    // Tested before the upper bounds, so row 0 is Malformed even when the column lies beyond the
    // sheet.
    if (c < 0 || r < 1)
        return Ref::Malformed;
    if (r > kMaxRows || c >= kMaxColumns)
        return Ref::Beyond;
    *row = int(r - 1);
    *column = c;
    return Ref::Cell;
}

bool parseRangeRef(const QStringRef& ref, KSheetRange* range)
{
    const int colon = ref.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    if (parseCellRef(ref.left(colon), &r0, &c0) != Ref::Cell ||
        parseCellRef(ref.mid(colon + 1), &r1, &c1) != Ref::Cell)
        return false;
    // The corners may come in either order: "C5:A2" has rows 4 and 1, so it starts at row 1 with a
    // rowCount of 4.
    range->row = qMin(r0, r1);
    range->column = qMin(c0, c1);
    range->rowCount = qAbs(r1 - r0) + 1;
    range->columnCount = qAbs(c1 - c0) + 1;
    return true;
}

namespace
{

struct SheetReader {
    SheetReader(const QByteArray& data, const QStringList& strings, const CellFormatter& f,
                KXlsxContent* content)
        : xml(data), shared(strings), format(f), out(content)
    {
    }

    XmlReader xml;
    const QStringList& shared;
    const CellFormatter& format;
    KXlsxContent* out;
    // Zero-based; -1 before the first row, so that a first row without a number becomes row 0.
    int row = -1;
    // The column a cell takes when it has no usable reference of its own.
    int nextColumn = 0;
    int outside = 0; // cells beyond the sheet's bounds, left out

    void startRow();
    void readCell();
    void readMerge();
    void readColumns();
};

void SheetReader::startRow()
{
    int r = 0, c = 0;
    // The prefix turns a bare row number into a cell reference, so the same checks serve both: "7"
    // is read as "A7" and gives row 6. A row without the attribute leaves just "A", which is
    // Malformed. The string must outlive the QStringRef made from it.
    const QString ref = QStringLiteral("A") + xml.attribute(QLatin1String("r")).toString();
    switch (parseCellRef(QStringRef(&ref), &r, &c)) {
    case Ref::Cell:
        row = r;
        break;
    case Ref::Beyond:
        row = kMaxRows;
        break;
    case Ref::Malformed:
        // An unnumbered row follows the one before it. The qMin stops the count at kMaxRows + 1,
        // however many rows come after the last valid one.
        row = qMin(row, kMaxRows) + 1;
        break;
    }
    nextColumn = 0;
}

void SheetReader::readCell()
{
    KSheetCell cell;
    // A cell met before any row has row -1 here and is placed in row 0.
    cell.row = qMax(row, 0);
    cell.column = nextColumn;
    bool beyond = false;
    const QStringRef ref = xml.attribute(QLatin1String("r"));
    // A valid reference replaces both the row and the column, even if it disagrees with the
    // enclosing row; a malformed one leaves the counted position.
    if (!ref.isNull())
        beyond = parseCellRef(ref, &cell.row, &cell.column) == Ref::Beyond;
    // A cell beyond the bounds has no column to count on from, so the next one without a reference
    // keeps the old position.
    if (!beyond)
        nextColumn = qMin(cell.column, kMaxColumns) + 1;
    // The attributes belong to the current token, so they are read before the loop below moves the
    // reader on.
    const QString type = xml.attribute(QLatin1String("t")).toString();
    bool styled = false;
    const int style = xml.attribute(QLatin1String("s")).toInt(&styled);
    cell.style = styled && style >= 0 ? style : 0;
    QString value, inlineText;
    // Each branch must consume its child up to the end tag; otherwise nextStartElement would take
    // a child's end for the cell's own and stop early.
    while (xml.nextStartElement()) {
        if (xml.name() == QLatin1String("v"))
            value = xml.elementText();
        else if (xml.name() == QLatin1String("is"))
            inlineText = readStringItem(xml);
        else
            xml.skip();
    }
    QString string = inlineText;
    // For this type the value is an index into the shared strings; one that is no number or out of
    // range gives an empty string.
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int i = value.toInt(&ok);
        string = ok ? shared.value(i) : QString();
    }
    // Comes before the bounds check, so that cells without text are dropped silently and do not
    // count as left out.
    format.fill(&cell, type, value, string);
    if (cell.text.isEmpty())
        return;
    // beyond covers explicit references; the other two tests catch positions that were counted
    // past the edge.
    if (beyond || cell.row >= kMaxRows || cell.column >= kMaxColumns) {
        ++outside;
        return;
    }
    out->cells.append(cell);
    out->rowCount = qMax(out->rowCount, cell.row + 1);
    out->columnCount = qMax(out->columnCount, cell.column + 1);
}

void SheetReader::readMerge()
{
    KSheetRange range;
    // One cell "merged" with itself is no merge.
    if (parseRangeRef(xml.attribute(QLatin1String("ref")), &range) &&
        (range.rowCount > 1 || range.columnCount > 1))
        out->merges.append(range);
}

void SheetReader::readColumns()
{
    // min and max are one-based and inclusive: 2 and 4 become first 1 and last 3.
    bool ok1 = false, ok2 = false, ok3 = false;
    KSheetColumns c;
    c.first = xml.attribute(QLatin1String("min")).toInt(&ok1) - 1;
    c.last = xml.attribute(QLatin1String("max")).toInt(&ok2) - 1;
    c.width = xml.attribute(QLatin1String("width")).toDouble(&ok3);
    // The format gives them in order; one out of order, or beyond, is left out, so
    // laying them out costs a step a column.
    const int after = out->columnWidths.isEmpty() ? -1 : out->columnWidths.constLast().last;
    // Starting after the last accepted range also rules out overlaps and duplicates. A width that
    // is not a number fails the comparison with 0.
    if (ok1 && ok2 && ok3 && c.first > after && c.first <= c.last && c.last < kMaxColumns &&
        c.width >= 0 && c.width <= 255)
        out->columnWidths.append(c);
}

} // namespace

void readSheet(const QByteArray& data, const QStringList& shared, const CellFormatter& format,
               KXlsxContent* out, QString* error)
{
    SheetReader sheet(data, shared, format, out);
    // The same reader the SheetReader methods advance, so after readCell the loop goes on from the
    // end of that cell.
    XmlReader& xml = sheet.xml;
    while (!xml.atEnd()) {
        xml.next();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row"))
            sheet.startRow();
        else if (xml.name() == QLatin1String("c"))
            sheet.readCell();
        else if (xml.name() == QLatin1String("mergeCell"))
            sheet.readMerge();
        else if (xml.name() == QLatin1String("col"))
            sheet.readColumns();
    }
    // Cells and merges read before the error stay in out.
    if (xml.hasError())
        *error = xmlError(xml);
    if (sheet.outside > 0)
        out->warnings << QCoreApplication::translate(
                             "KXlsxReader", "%1 cell(s) beyond row 1048576 or column XFD left out")
                             .arg(sheet.outside);
}

} // namespace KXlsx
