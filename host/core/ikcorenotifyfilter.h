#pragma once
// IKCoreNotifyFilter lives in kcoredocument.h.
#include "kcoredocument.h"
