#pragma once
// KxMainWindow lives in kmainwindow.h.
#include "kmainwindow.h"
