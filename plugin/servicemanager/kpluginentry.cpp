#include "servicemanager/kpluginentry.h"

#include "core/kmodulepath.h"
#include "servicemanager/kservicemanager.h"

#include "zeostartup.h"

#include <QCoreApplication>

namespace tmplhost
{

bool libraryEntry(const void* module, uint32_t reason, void* reserved)
{
    _XDllMainInit(const_cast<void*>(module), reason, reserved);
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        _XCoInitialize(nullptr);
        // Every application of the suite loads us; only the spreadsheet wakes us up.
        if (QCoreApplication::applicationName() != QLatin1String("sheetapp"))
            break;
        setModulePath(moduleFolderOf(module));
        KServiceManager::instance();
        break;
    case DLL_PROCESS_DETACH:
        _XCoUninitialize();
        break;
    default:
        break;
    }
    return true;
}

} // namespace tmplhost
