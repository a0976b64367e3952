#pragma once
// The number formats of a workbook's style sheet (xl/styles.xml): which format code a
// cell's style index ("s" of a cell) shows its value with.

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QVector>

class KXlsxStyles
{
public:
    // The style sheet's formats. On malformed XML (or a DTD declaring entities, or
    // nesting past any real style sheet) *error says why and the result is empty: every
    // cell then shows General, the rest of the workbook still opens.
    static KXlsxStyles parse(const QByteArray& stylesXml, QString* error);

    // The format code of the cell style at styleIndex: the style sheet's own code for its
    // numFmtId, else the built-in one (in the given locale); "General" for an index the
    // style sheet does not have.
    QString formatCode(int styleIndex, const QLocale& locale = QLocale()) const;
    // How many cell styles the sheet defines.
    int styleCount() const { return m_xfFormats.size(); }

private:
    QHash<int, QString> m_codes; // numFmtId -> formatCode of <numFmts>
    QVector<int> m_xfFormats;    // cellXfs index -> numFmtId
};
