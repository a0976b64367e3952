#pragma once
// KCoreApplication lives in kapplication.h.
#include "kapplication.h"
