/*
 * Opens nothing and returns false for whatever file name it gets.
 */
#include "kjsfileloader.h"

namespace tmplhost
{

bool loadJsFileInBrowser(const QString&)
{
    return false;
}

} // namespace tmplhost
