#include "ksheetgrid.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>

namespace KSheetGrid
{

namespace
{

// What occupies each cell of the grid while it is laid out.
enum Cell : quint8 { Free, Filled, MergeStart, Covered };

class Layout
{
public:
    Layout(QTableWidget* grid, int rows, int columns)
        : m_grid(grid), m_rows(rows), m_columns(columns), m_cells(rows * columns, Free)
    {
    }

    Cell& at(int row, int column) { return m_cells[row * m_columns + column]; }
    void placeMerges(const QVector<KSheetRange>& merges);
    void placeCells(const QVector<KSheetCell>& cells, const QFontMetrics& metrics, int pixels);
    void runOver(const KSheetCell& cell, const QFontMetrics& metrics);
    void fitNumber(const KSheetCell& cell, const QFontMetrics& metrics);

private:
    // What a text shows and how wide that is (-1: not measured yet).
    struct Shown {
        QString text;
        int width = -1;
    };
    bool isFree(const KSheetRange& r, int* budget);
    // Cells of one shared string share its text: measured once.
    Shown& shown(const QString& text) { return m_shown[qMakePair(text.constData(), text.size())]; }

    QTableWidget* m_grid;
    int m_rows;
    int m_columns;
    QVector<Cell> m_cells;
    QHash<QPair<const QChar*, int>, Shown> m_shown;
};

bool Layout::isFree(const KSheetRange& r, int* budget)
{
    for (int row = r.row; row < r.row + r.rowCount; ++row)
        for (int column = r.column; column < r.column + r.columnCount; ++column)
            if (--*budget < 0 || at(row, column) != Free)
                return false;
    return true;
}

void Layout::placeMerges(const QVector<KSheetRange>& merges)
{
    int budget = kMergeBudget;
    for (KSheetRange r : merges) {
        if (r.row >= m_rows || r.column >= m_columns)
            continue;
        r.rowCount = qMin(r.rowCount, m_rows - r.row);
        r.columnCount = qMin(r.columnCount, m_columns - r.column);
        // A range overlapping one placed before is not drawn (no producer writes one).
        if ((r.rowCount == 1 && r.columnCount == 1) || !isFree(r, &budget)) {
            if (budget < 0)
                return;
            continue;
        }
        for (int row = r.row; row < r.row + r.rowCount; ++row)
            for (int column = r.column; column < r.column + r.columnCount; ++column)
                at(row, column) = Covered;
        at(r.row, r.column) = MergeStart;
        m_grid->setSpan(r.row, r.column, r.rowCount, r.columnCount);
    }
}

Qt::Alignment alignmentOf(KSheetCell::Kind kind)
{
    switch (kind) {
    case KSheetCell::Number:
    case KSheetCell::Date:
        return Qt::AlignRight | Qt::AlignVCenter;
    case KSheetCell::Boolean:
    case KSheetCell::Error:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case KSheetCell::Text:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

void Layout::placeCells(const QVector<KSheetCell>& cells, const QFontMetrics& metrics, int pixels)
{
    for (const KSheetCell& cell : cells) {
        if (cell.row >= m_rows || cell.column >= m_columns)
            continue;
        Cell& state = at(cell.row, cell.column);
        if (state == Covered || state == Filled)
            continue; // hidden under a merged range, or a second cell of one reference
        Shown& seen = shown(cell.text);
        if (seen.text.isNull())
            seen.text = visibleText(cell.text, metrics, pixels);
        auto* item = new QTableWidgetItem(seen.text);
        item->setTextAlignment(alignmentOf(cell.kind));
        m_grid->setItem(cell.row, cell.column, item);
        if (state == Free)
            state = Filled;
    }
}

// Text runs on over the empty cells to its right, as in a spreadsheet; numbers do not,
// nor does a merged range.
void Layout::runOver(const KSheetCell& cell, const QFontMetrics& metrics)
{
    if (cell.kind != KSheetCell::Text || cell.row >= m_rows || cell.column + 1 >= m_columns ||
        at(cell.row, cell.column) != Filled || at(cell.row, cell.column + 1) != Free)
        return;
    Shown& seen = shown(cell.text);
    if (seen.width < 0)
        seen.width = metrics.horizontalAdvance(seen.text);
    int span = 1;
    for (int width = m_grid->columnWidth(cell.column); width < seen.width + 8; ++span) {
        if (cell.column + span >= m_columns || at(cell.row, cell.column + span) != Free)
            break;
        at(cell.row, cell.column + span) = Covered;
        width += m_grid->columnWidth(cell.column + span);
    }
    if (span > 1)
        m_grid->setSpan(cell.row, cell.column, 1, span);
}

// A number too wide for its cell shows as "###", as in a spreadsheet: cut, it would
// read as another number.
void Layout::fitNumber(const KSheetCell& cell, const QFontMetrics& metrics)
{
    if ((cell.kind != KSheetCell::Number && cell.kind != KSheetCell::Date) || cell.row >= m_rows ||
        cell.column >= m_columns || at(cell.row, cell.column) != Filled)
        return;
    QTableWidgetItem* item = m_grid->item(cell.row, cell.column);
    const int room = m_grid->columnWidth(cell.column) - 8;
    if (item && metrics.horizontalAdvance(item->text()) > room)
        item->setText(QString(qMax(1, room / qMax(1, metrics.horizontalAdvance('#'))), '#'));
}

void setColumnWidths(QTableWidget* grid, const QVector<KSheetColumns>& columns,
                     const QFontMetrics& metrics)
{
    // A width counts characters of the widest digit, and a few pixels of margin.
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    for (const KSheetColumns& c : columns)
        for (int column = c.first; column <= c.last && column < grid->columnCount(); ++column)
            grid->setColumnWidth(column, int(c.width * digit + 5));
}

} // namespace

QString visibleText(const QString& text, const QFontMetrics& metrics, int pixels)
{
    for (int n = 64; n < text.size(); n *= 2) {
        // Not between the two halves of a surrogate pair.
        const int cut = text.at(n - 1).isHighSurrogate() ? n + 1 : n;
        if (metrics.horizontalAdvance(text.left(cut)) > pixels)
            return text.left(cut);
    }
    return text;
}

void fill(QTableWidget* grid, const KXlsxContent& content)
{
    // A sheet always shows some empty cells; a huge one is cut to what a glance needs.
    // (Capped before the margin is added: a count near INT_MAX must not overflow.)
    const int rows = qBound(60, qMin(content.rowCount, kMaxRows) + 20, kMaxRows);
    const int cols = qBound(26, qMin(content.columnCount, kMaxColumns) + 5, kMaxColumns);
    grid->setRowCount(rows);
    grid->setColumnCount(cols);
    QStringList headers;
    for (int c = 0; c < cols; ++c)
        headers << KXlsxReader::columnName(c);
    grid->setHorizontalHeaderLabels(headers);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setDefaultSectionSize(88);

    // No window shows more than the screens do: text past that is never seen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int pixels = qMax(screen ? screen->virtualSize().width() : 0, 4096);
    const QFontMetrics metrics(grid->font());
    setColumnWidths(grid, content.columnWidths, metrics);
    Layout layout(grid, rows, cols);
    layout.placeMerges(content.merges);
    layout.placeCells(content.cells, metrics, pixels);
    for (const KSheetCell& cell : content.cells) {
        layout.runOver(cell, metrics);
        layout.fitNumber(cell, metrics);
    }
}

} // namespace KSheetGrid
