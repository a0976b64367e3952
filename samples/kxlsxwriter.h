#pragma once
// Writes small but complete .xlsx workbooks (ECMA-376): one worksheet of text and
// number cells, shared strings, styles, core and app properties and, when given,
// custom document properties. The sample workbooks and the tests' fixtures are made
// with it.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

namespace samples
{

struct XlsxCustomProperty {
    QString name;
    // The element inside <property>, e.g. "vt:lpwstr", "vt:i4", "vt:r8", "vt:bool".
    QString type = QStringLiteral("vt:lpwstr");
    QString value;
};

struct XlsxWorkbook {
    QString sheetName = QStringLiteral("Sheet1");
    QString title;
    // Rows of cells; a QString cell is text, an int/double cell a number, a text
    // starting with "=" a formula, and a QVariantMap {"f": formula, "v": value} a formula
    // with its last computed value.
    QList<QList<QVariant>> rows;
    QVector<XlsxCustomProperty> customProperties;
    // Written as docProps/custom.xml instead of the properties above, when set.
    QByteArray rawCustomXml;
};

// False with *error when the file cannot be written.
bool writeXlsx(const QString& path, const XlsxWorkbook& workbook, QString* error = nullptr);

// The monthly household budget the demo opens; templateId empty: no template id.
XlsxWorkbook budgetWorkbook(const QString& templateId);

} // namespace samples
