#include "core/kmodulepath.h"

#include "kmodule.h"

#include <QDir>

namespace tmplhost
{

namespace
{
// Function-local: the library entry writes it before other static initialisers run.
QString& modulePathRef()
{
    static QString path;
    return path;
}
} // namespace

void setModulePath(const QString& path)
{
    modulePathRef() = path;
}

const QString& modulePath()
{
    return modulePathRef();
}

QString moduleFolderOf(const void* address)
{
    char16_t buffer[260] = {};
    const uint32_t n = osGetModuleFileName(address, buffer, 260);
    if (n == 0)
        return QString();
    QDir dir(QString::fromUtf16(buffer, int(n)));
    dir.cdUp();
    return dir.absolutePath();
}

} // namespace tmplhost
