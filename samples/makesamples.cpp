// Makes the sample workbooks the demo and the end-to-end tests open.
//   makesamples OUTDIR

#include "kxlsxwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makesamples OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    struct Sample {
        const char* file;
        samples::XlsxWorkbook workbook;
    };
    // An empty id leaves the template property out; the cells are the same as in the other sample,
    // and only the title is changed.
    samples::XlsxWorkbook plain = samples::budgetWorkbook(QString());
    plain.title = QStringLiteral("Household budget (own workbook)");
    const Sample all[] = {
        {"template-budget.xlsx", samples::budgetWorkbook(QStringLiteral("20230817"))},
        {"plain.xlsx", plain},
    };
    for (const Sample& s : all) {
        QString error;
        const QString path = out + QLatin1Char('/') + QLatin1String(s.file);
        // The first failure ends the run with 1, while wrong usage gives 2. Files written before
        // the failure stay in the folder.
        if (!samples::writeXlsx(path, s.workbook, &error)) {
            std::fprintf(stderr, "makesamples: %s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
