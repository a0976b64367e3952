#pragma once
// KxSubWindow lives in kmdiarea.h.
#include "kmdiarea.h"
