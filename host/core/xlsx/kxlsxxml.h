#pragma once
// The XML reader every part of a workbook goes through, with the bounds that keep a
// crafted part cheap, and the character escapes of spreadsheet strings.

#include <QLatin1String>
#include <QString>
#include <QXmlStreamReader>

namespace KXlsx
{

// QXmlStreamReader keeps every open element in memory: a part of "<b>" repeated, a
// hundred kilobytes zipped, would take gigabytes. This reader refuses XML nested deeper
// than any workbook's (a dozen levels at most), and a DTD that declares entities: no
// producer writes one, and entities that expand to nothing pass Qt's expansion limit
// while costing time that grows fourfold with every level.
class XmlReader : public QXmlStreamReader
{
public:
    static constexpr int kMaxDepth = 256;

    explicit XmlReader(const QByteArray& data) : QXmlStreamReader(data) {}

    TokenType next();
    // As readNextStartElement: true at a child's start, false at the current element's end.
    bool nextStartElement();
    // As skipCurrentElement, from the current element's start to its end.
    void skip();
    // As readElementText(SkipChildElements): the element's own text, children skipped.
    QString elementText();
    // The current element's attribute of this local name, whatever its prefix ("r:id").
    QStringRef attribute(QLatin1String localName) const;

private:
    int m_depth = 0;
};

// "line N: why", for the messages that name a malformed part.
QString xmlError(const QXmlStreamReader& xml);

// Spreadsheet strings carry characters XML cannot as "_xHHHH_" (U+HHHH); "_x005F_" is an
// escaped underscore, so "_x005F_x0041_" reads "_x0041_".
QString decodeEscapes(const QString& text);

} // namespace KXlsx
