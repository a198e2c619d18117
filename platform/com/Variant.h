// VARIANT handling for the types the interface uses.
#pragma once

#include "platform/com/Types.h"

void VariantInit(VARIANT* v);
// Frees what the VARIANT owns (a BSTR) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// Deep copy: a BSTR is duplicated.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
