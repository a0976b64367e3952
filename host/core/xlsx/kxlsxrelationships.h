#pragma once
// A part's relationships (its "_rels/NAME.rels" part): how the package names the
// workbook, and the workbook its sheets, shared strings and styles.

#include <QString>
#include <QVector>

namespace KXlsx
{

struct Relationship {
    QString id;
    QString type;   // a URI; its last segment says what it is ("officeDocument", "styles")
    QString target; // the part's name within the package, resolved; empty when external
};

// The relationships in xml; *error set (and what was read kept) when it is malformed.
QVector<Relationship> parseRelationships(const QByteArray& xml, const QString& sourcePart,
                                         QString* error);
// "_rels/.rels" for the package (""), "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString relationshipsPartOf(const QString& part);
// A target as the part sourcePart names it: relative to its folder, or from the package's
// root with a leading "/"; percent-escapes decoded. Empty when it climbs out.
QString resolveTarget(const QString& sourcePart, const QString& target);
// The first relationship of this kind (the type's last segment, as both the transitional
// and the strict form of the format spell it), or null.
const Relationship* findByType(const QVector<Relationship>& rels, const QString& kind);
const Relationship* findById(const QVector<Relationship>& rels, const QString& id);

} // namespace KXlsx
