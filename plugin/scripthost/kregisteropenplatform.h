#pragma once
// Installs the "OpenPlatform" object into one page's script context.

#include "kjsextension.h"

namespace tmplhost
{

// Nothing when the context is null or the host has no script-extension factory.
void registerOpenPlatform(KJsContextHandle context);

} // namespace tmplhost
