// The class of the Windows tests' own local server, kept apart from the real
// host's so the tests never start or reach trassant-host.
#pragma once

#include "platform/com/Types.h"

inline constexpr GUID CLSID_WindowsTestHost = {
    0x7C2D4E1A, 0x9B3F, 0x4A5D, {0x8E, 0x61, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E}};

// What the test server answers (see LocalServerHelper.cpp).
inline constexpr LONG kTestGroupsNum = 42;
inline constexpr double kTestLatitude = 55.751244;
inline constexpr HRESULT kTestHostFailure = static_cast<HRESULT>(0x80041234u);
