#pragma once
// KTriggerCommand lives in kcommand.h.
#include "kcommand.h"
