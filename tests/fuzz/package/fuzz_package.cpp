// Unpacking a downloaded app package (KAppLauncher::unpackPackage): the zip is read,
// every entry name checked, the entries written into the package's folder. Whatever the
// archive holds, nothing may land outside that folder, and a refused package leaves
// nothing but its own folder behind.

#include "fuzzsupport.h"

#include "opensdk/launch/kapplauncher.h"

#include <QWidget> // the launcher header names its window in a QPointer

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Deep enough that a climbing entry would still land inside the scratch folder.
    static const QString area = fuzz::scratchDir() + QStringLiteral("/a/b/c/d");
    static const QString zip = fuzz::scratchDir() + QStringLiteral("/package.zip");
    static const QString folder = area + QStringLiteral("/apps/0123456789abcdef");
    QDir().mkpath(area);
    fuzz::writeFile(zip, fuzz::inputBytes(data, size));

    const KAppLauncher::Outcome outcome = KAppLauncher::unpackPackage(zip, folder);
    if (outcome == KAppLauncher::Opened &&
        !QFileInfo(folder + QStringLiteral("/index.html")).isFile())
        fuzz::fail("a package opened without its index.html");

    // Everything in the scratch folder is the zip, the folders on the way, or inside the
    // package's folder.
    const QString root = fuzz::scratchDir();
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == zip || path.startsWith(folder + QLatin1Char('/')) || path == folder)
            continue;
        if (QFileInfo(path).isDir() &&
            (area + QLatin1Char('/')).startsWith(path + QLatin1Char('/')))
            continue;
        if (path == area + QStringLiteral("/apps"))
            continue;
        fuzz::fail("an entry landed outside the package's folder", path);
    }
    QDir(folder).removeRecursively();
    return 0;
}
