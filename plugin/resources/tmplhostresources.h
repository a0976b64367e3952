#pragma once

namespace tmplhost
{
// Registers the plug-in's Qt resources (icons, images). Static builds of the
// plug-in's modules do not run the resource initialiser on their own.
void initResources();
} // namespace tmplhost
