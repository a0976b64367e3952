#pragma once
// KxApplication lives in kapplication.h.
#include "kapplication.h"
