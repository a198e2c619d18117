// VARIANT handling: VariantInit, VariantClear and VariantCopy are the system's
// (platform/com/Types.h).
#pragma once

#include "platform/com/Types.h"
