#pragma once
// Installs the "OpenPlatform" object into one page's script context.

#include "kjsextension.h"

namespace tmplhost
{

class KxJsTemplateBrowserWidget;

// Nothing when the context is null or the host has no script-extension factory.
// widget: the one showing the page (its "OpenWebUrl" count and console), or null.
void registerOpenPlatform(KJsContextHandle context, KxJsTemplateBrowserWidget* widget = nullptr);

} // namespace tmplhost
