#pragma once
// Lays a worksheet's cells out in the grid of a sheet window: at most the first 5000 rows
// and 200 columns, merged ranges as one cell, text running on over empty cells to its
// right. Its cost follows the number of cells, never the length of their text: a cell
// keeps only as much of its text as a window can show.

#include "kxlsxreader.h"

class QFontMetrics;
class QTableWidget;

namespace KSheetGrid
{

constexpr int kMaxRows = 5000;
constexpr int kMaxColumns = 200;
// At most this many cells are looked at to place merged ranges; a real sheet needs a
// handful, a crafted one of millions of overlapping ranges is not allowed more.
constexpr int kMergeBudget = 4 * 1024 * 1024;

void fill(QTableWidget* grid, const KXlsxContent& content);

// The start of text that is wider than pixels (all of it when it is not), measured
// piece by piece, so a megabyte of text costs what a line of it does.
QString visibleText(const QString& text, const QFontMetrics& metrics, int pixels);

} // namespace KSheetGrid
