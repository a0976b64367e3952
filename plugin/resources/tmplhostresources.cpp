#include "resources/tmplhostresources.h"

#include <QtGlobal>

static void initTmplhostResources()
{
    Q_INIT_RESOURCE(tmplhost);
}

namespace tmplhost
{
void initResources()
{
    // Registering twice would only waste a lookup; once per process is enough.
    static const bool done = (initTmplhostResources(), true);
    Q_UNUSED(done)
}
} // namespace tmplhost
