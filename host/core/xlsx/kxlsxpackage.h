#pragma once
// The zip archive of a workbook as a set of named parts: names as the package format
// means them (case-insensitive, "/" or "\" between folders), each part read within the
// bound, and what a file that is no workbook archive is instead.

#include <QHash>
#include <QIODevice>
#include <QString>

#include <memory>

class QuaZip;

namespace KXlsx
{

// Parts larger than this are not read: a workbook's XML is never near it, and a crafted
// archive must not make the host inflate gigabytes.
constexpr quint64 kMaxPartSize = 128 * 1024 * 1024;

enum class Part { Ok, Missing, Unreadable, TooLarge };

class Package
{
public:
    Package();
    ~Package();

    // False with *error saying what the device holds when it is no usable archive: not
    // a zip, an encrypted workbook, a damaged archive, two entries of one name.
    bool open(QIODevice* device, QString* error);
    bool contains(const QString& part) const;
    // The part's bytes, up to kMaxPartSize by its declared size and by what it inflates to.
    Part read(const QString& part, QByteArray* out);

private:
    std::unique_ptr<QuaZip> m_zip;
    QHash<QString, QString> m_entries; // part name folded to lower case -> entry name
};

// "xl\Workbook.xml", "/xl/./workbook.xml" -> "xl/Workbook.xml", "xl/workbook.xml";
// empty when the name climbs out of the package ("../x").
QString normalizePartName(const QString& name);

} // namespace KXlsx
