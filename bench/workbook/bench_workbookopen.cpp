// Opening a workbook as a person sees it: read, the sheet window built and painted once.
// A workbook whose one shared string of 1 048 576 characters fills 12 000 cells (about
// 100 KB zipped) against a small one: the grid's cost must not follow the text's length.
// Prints both times (best of a few rounds) and their ratio.
//   bench_workbookopen [ROWS]   rows of 3 such cells (default 4000)

#include "benchfigure.h"

#include "kcoredocumentimpl.h"
#include "kmdiarea.h"
#include "kxlsxwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{

// 4000 rows of 3 cells, every other column, so each cell has empty cells to run on into.
samples::XlsxWorkbook longStringWorkbook(int rows)
{
    samples::XlsxWorkbook wb;
    const QString text(1048576, QLatin1Char('x'));
    for (int r = 0; r < rows; ++r)
        wb.rows.append({text, QVariant(), text, QVariant(), text});
    return wb;
}

// Milliseconds to open path and paint its window, best of rounds; negative on failure.
double openMs(const QString& path, int rounds)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        QString error;
        KCoreDocument* doc = KCoreDocument::open(path, &error);
        if (!doc) {
            std::fprintf(stderr, "bench_workbookopen: %s: %s\n", qPrintable(path),
                         qPrintable(error));
            return -1;
        }
        {
            KxSubWindow window(doc);
            window.resize(1200, 800);
            window.show();
            QApplication::processEvents();
            window.grab();
        }
        doc->Release();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4000;
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("long-string.xlsx"));
    const QString small = dir.filePath(QStringLiteral("budget.xlsx"));
    QString error;
    if (!samples::writeXlsx(big, longStringWorkbook(rows), &error) ||
        !samples::writeXlsx(small, samples::budgetWorkbook(QString()), &error)) {
        std::fprintf(stderr, "bench_workbookopen: %s\n", qPrintable(error));
        return 1;
    }
    const double smallMs = openMs(small, 5);
    const double bigMs = openMs(big, 3);
    if (smallMs < 0 || bigMs < 0)
        return 1;
    std::printf("small workbook (%lld bytes): %.1f ms to open and paint\n", QFileInfo(small).size(),
                smallMs);
    std::printf("%d cells of one 1 048 576-character string (%lld bytes): %.1f ms\n", rows * 3,
                QFileInfo(big).size(), bigMs);
    const QByteArray what = QByteArray("workbook open: ") + QByteArray::number(rows * 3) +
                            " cells of a 1 Mi-character string (ms)";
    benchfigure::below(what.constData(), "%.1f", bigMs, 500);
    benchfigure::figure("workbook open: long-string / small workbook", "%.1f", bigMs / smallMs);
    return 0;
}
