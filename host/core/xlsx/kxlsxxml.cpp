/*
 * Extends Qt's stream reader with a count of open elements, and decodes the escapes in spreadsheet
 * strings. Tokens must be fetched through next(), which keeps the count and raises the errors;
 * skip and elementText find the end of their element by it, so a direct readNext would mislead
 * them.
 */
#include "kxlsxxml.h"

namespace KXlsx
{

QXmlStreamReader::TokenType XmlReader::next()
{
    const TokenType t = readNext();
    if (t == StartElement && ++m_depth > kMaxDepth)
        raiseError(QStringLiteral("elements nested deeper than %1").arg(kMaxDepth));
    else if (t == EndElement)
        --m_depth;
    else if (t == DTD && !entityDeclarations().isEmpty())
        // Refused before any reference to them is read, so none is ever expanded.
        raiseError(QStringLiteral("a DTD declaring entities, which no workbook has"));
    // raiseError turns the current token into Invalid, so t may be out of date here.
    return tokenType();
}

bool XmlReader::nextStartElement()
{
    while (next() != Invalid && !atEnd()) {
        if (isStartElement())
            return true;
        if (isEndElement())
            return false;
    }
    return false;
}

void XmlReader::skip()
{
    // The current element is already counted, so the depth falls below this only at its own end
    // tag.
    const int depth = m_depth;
    while (!atEnd() && m_depth >= depth)
        next();
}

QString XmlReader::elementText()
{
    QString text;
    const int depth = m_depth;
    while (!atEnd()) {
        next();
        // Text inside a child is one level deeper and is left out: "a<b>x</b>c" gives "ac".
        if (isCharacters() && m_depth == depth)
            text += this->text();
        else if (isEndElement() && m_depth < depth)
            break;
    }
    return text;
}

QStringRef XmlReader::attribute(QLatin1String localName) const
{
    const QXmlStreamAttributes attrs = attributes();
    for (const QXmlStreamAttribute& a : attrs)
        if (a.name() == localName)
            return a.value();
    // A null reference tells a missing attribute from an empty one; readCell tests for it.
    return QStringRef();
}

QString xmlError(const QXmlStreamReader& xml)
{
    return QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
}

namespace
{

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The code of the escape "_xHHHH_" at i, or -1 when there is none.
int escapeAt(const QString& text, int i)
{
    // The length is tested first, as the at() calls need all seven characters to exist.
    if (i + 7 > text.size() || text.at(i + 1) != QLatin1Char('x') ||
        text.at(i + 6) != QLatin1Char('_'))
        return -1;
    int code = 0;
    for (int k = i + 2; k < i + 6; ++k) {
        const int d = hexDigit(text.at(k));
        if (d < 0)
            return -1;
        // For "_x0041_" this runs 0, 0, 4, 65, the code of "A".
        code = code * 16 + d;
    }
    return code;
}

} // namespace

QString decodeEscapes(const QString& text)
{
    int i = text.indexOf(QLatin1String("_x"));
    if (i < 0)
        return text;
    QString out;
    out.reserve(text.size());
    out += text.leftRef(i);
    while (i < text.size()) {
        const QChar c = text.at(i);
        const int code = c == QLatin1Char('_') ? escapeAt(text, i) : -1;
        if (code >= 0) {
            out += QChar(ushort(code));
            // Going on behind the closing underscore keeps a decoded underscore from starting
            // another escape.
            i += 7;
        } else {
            // Only one character is passed over, so an escape may begin right after a false start:
            // "_x_x0041_" gives "_xA".
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace KXlsx
