/*
 * Reads a part's relationship XML into a list whose targets are already full part names, and
 * searches that list by kind or id. parseRelationships sends each internal target through
 * resolveTarget; an entry left with an empty target stays in the list, but both lookups pass over
 * it.
 */
#include "kxlsxrelationships.h"

#include "kxlsxpackage.h"
#include "kxlsxxml.h"

#include <QUrl>

namespace KXlsx
{

QVector<Relationship> parseRelationships(const QByteArray& xml, const QString& sourcePart,
                                         QString* error)
{
    QVector<Relationship> out;
    XmlReader rx(xml);
    while (!rx.atEnd()) {
        rx.next();
        if (!rx.isStartElement() || rx.name() != QLatin1String("Relationship"))
            continue;
        Relationship r;
        r.id = rx.attribute(QLatin1String("Id")).toString();
        r.type = rx.attribute(QLatin1String("Type")).toString();
        // A missing TargetMode differs from "External" too, so the target is taken as internal.
        if (rx.attribute(QLatin1String("TargetMode")) != QLatin1String("External"))
            r.target = resolveTarget(sourcePart, rx.attribute(QLatin1String("Target")).toString());
        out << r;
    }
    if (rx.hasError())
        *error = xmlError(rx);
    return out;
}

QString relationshipsPartOf(const QString& part)
{
    // Without a slash this is -1, so left(0) is empty and mid(0) the whole name: "" gives
    // "_rels/.rels".
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

QString resolveTarget(const QString& sourcePart, const QString& target)
{
    QString t = QUrl::fromPercentEncoding(target.toUtf8());
    // Done after decoding and before the test for a leading slash, so "%5Cxl" also counts from the
    // root.
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (t.isEmpty())
        return QString();
    if (!t.startsWith(QLatin1Char('/')))
        t = sourcePart.left(sourcePart.lastIndexOf(QLatin1Char('/')) + 1) + t;
    return normalizePartName(t);
}

const Relationship* findByType(const QVector<Relationship>& rels, const QString& kind)
{
    // The slash before kind makes the whole last segment match, not just its ending. The pointer
    // returned is into rels and lasts only as long as that vector stays unchanged.
    for (const Relationship& r : rels)
        if (!r.target.isEmpty() && r.type.endsWith(QLatin1Char('/') + kind))
            return &r;
    return nullptr;
}

const Relationship* findById(const QVector<Relationship>& rels, const QString& id)
{
    for (const Relationship& r : rels)
        if (!r.target.isEmpty() && r.id == id)
            return &r;
    return nullptr;
}

} // namespace KXlsx
