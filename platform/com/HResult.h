// HRESULT values and tests. A negative HRESULT is a failure.
#pragma once

#include <cstdint>

#include "platform/com/Types.h"

// A code written as its 32 bits (0x80004005), as HRESULT (a signed value).
constexpr HRESULT MakeHResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
