#pragma once
// IKView lives in kcoredocument.h.
#include "kcoredocument.h"
