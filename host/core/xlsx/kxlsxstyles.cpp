#include "kxlsxstyles.h"

#include "knumberformat.h"

#include <QXmlStreamReader>

namespace
{

// Deeper than any style sheet (five levels), and what QXmlStreamReader keeps per level.
constexpr int kMaxDepth = 256;
// Far more than a spreadsheet allows (64 000 cell styles); later ones show as General.
constexpr int kMaxStyles = 1 << 20;

int intAttribute(const QXmlStreamAttributes& attributes, QLatin1String name, int fallback)
{
    bool ok = false;
    const int value = attributes.value(name).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

KXlsxStyles KXlsxStyles::parse(const QByteArray& stylesXml, QString* error)
{
    KXlsxStyles styles;
    QXmlStreamReader xml(stylesXml);
    int depth = 0;
    int numFmtsDepth = 0; // depth of <numFmts>, 0 outside it
    int cellXfsDepth = 0; // likewise <cellXfs>
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty()) {
            // No producer declares entities in a style sheet; expanding them is only a cost.
            xml.raiseError(QStringLiteral("entity declarations are not accepted"));
            break;
        }
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > kMaxDepth) {
                xml.raiseError(QStringLiteral("elements nested deeper than %1").arg(kMaxDepth));
                break;
            }
            const QStringRef name = xml.name();
            if (depth == 2 && name == QLatin1String("numFmts")) {
                numFmtsDepth = depth;
            } else if (depth == 2 && name == QLatin1String("cellXfs")) {
                cellXfsDepth = depth;
            } else if (numFmtsDepth && depth == numFmtsDepth + 1 &&
                       name == QLatin1String("numFmt")) {
                const QXmlStreamAttributes a = xml.attributes();
                const int id = intAttribute(a, QLatin1String("numFmtId"), -1);
                if (id >= 0 && styles.m_codes.size() < kMaxStyles)
                    styles.m_codes.insert(id, a.value(QLatin1String("formatCode")).toString());
            } else if (cellXfsDepth && depth == cellXfsDepth + 1 && name == QLatin1String("xf")) {
                // The style's own numFmtId counts whatever applyNumberFormat says: that
                // flag is commonly left out, and spreadsheets show the format all the same.
                if (styles.m_xfFormats.size() < kMaxStyles)
                    styles.m_xfFormats.append(
                        intAttribute(xml.attributes(), QLatin1String("numFmtId"), 0));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == numFmtsDepth)
                numFmtsDepth = 0;
            if (depth == cellXfsDepth)
                cellXfsDepth = 0;
            --depth;
        }
    }
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return KXlsxStyles();
    }
    if (error)
        error->clear();
    return styles;
}

QString KXlsxStyles::formatCode(int styleIndex, const QLocale& locale) const
{
    if (styleIndex < 0 || styleIndex >= m_xfFormats.size())
        return QStringLiteral("General");
    const int id = m_xfFormats.at(styleIndex);
    const auto it = m_codes.constFind(id);
    if (it != m_codes.constEnd())
        return it.value();
    return KNumberFormat::builtinCode(id, locale);
}
