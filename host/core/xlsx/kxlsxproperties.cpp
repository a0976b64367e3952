// The custom document properties part, and the names and dates it and the sheets use.

#include "kxlsxreader.h"
#include "kxlsxxml.h"

#include <QDateTime>

namespace KXlsxReader
{

QString columnName(int column)
{
    QString out;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        out.prepend(QChar('A' + (c - 1) % 26));
    return out;
}

int columnIndex(const QString& name)
{
    if (name.isEmpty() || name.size() > 3)
        return -1;
    int c = 0;
    for (QChar ch : name) {
        const ushort u = ch.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            return -1;
        c = c * 26 + (u - 'A' + 1);
    }
    return c - 1;
}

bool isoToOleDate(const QString& text, double* date)
{
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!t.isValid())
        return false;
    // OLE dates count days from 1899-12-30, in the time given (UTC for "Z" times).
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const qint64 ms = epoch.msecsTo(t.toUTC());
    *date = double(ms) / 86400000.0;
    return true;
}

namespace
{

// The property's type and value from its value element, e.g. <vt:i4>7</vt:i4>; a value
// that does not read as its type leaves the property empty.
void setValue(KCustomProperty* property, const QString& kind, const QString& text)
{
    KCustomProperty& p = *property;
    if (kind == QLatin1String("lpwstr") || kind == QLatin1String("lpstr")) {
        p.type = VT_BSTR;
        p.value = text;
    } else if (kind == QLatin1String("i4") || kind == QLatin1String("int")) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (ok) {
            p.type = VT_I4;
            p.value = v;
        }
    } else if (kind == QLatin1String("r8")) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (ok) {
            p.type = VT_R8;
            p.value = v;
        }
    } else if (kind == QLatin1String("bool")) {
        const QString t = text.trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1")) {
            p.type = VT_BOOL;
            p.value = true;
        } else if (t == QLatin1String("false") || t == QLatin1String("0")) {
            p.type = VT_BOOL;
            p.value = false;
        }
    } else if (kind == QLatin1String("filetime")) {
        double d = 0;
        if (isoToOleDate(text, &d)) {
            p.type = VT_DATE;
            p.value = d;
        } else {
            p.type = VT_BSTR;
            p.value = text;
        }
    }
}

} // namespace

bool parseCustomProperties(const QByteArray& data, QVector<KCustomProperty>* out, QString* error)
{
    QVector<KCustomProperty> props;
    KXlsx::XmlReader xml(data);
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.next();
        if (!xml.isStartElement())
            continue;
        if (!sawRoot) {
            sawRoot = true;
            if (xml.name() != QLatin1String("Properties")) {
                xml.raiseError(QStringLiteral("root element is not Properties"));
                break;
            }
            continue;
        }
        if (xml.name() != QLatin1String("property")) {
            xml.skip();
            continue;
        }
        KCustomProperty p;
        p.name = xml.attributes().value(QLatin1String("name")).toString();
        // The value is the property's one child element, e.g. <vt:lpwstr>.
        if (xml.nextStartElement()) {
            setValue(&p, xml.name().toString(), xml.elementText());
            // Skip anything after the value up to </property>.
            while (xml.nextStartElement())
                xml.skip();
        }
        props.append(p);
    }
    if (xml.hasError() || !sawRoot) {
        if (error)
            *error = sawRoot ? KXlsx::xmlError(xml) : QStringLiteral("no XML document");
        return false;
    }
    *out = props;
    return true;
}

} // namespace KXlsxReader
