// The identity of the transport tests' own host program, kept apart from the
// real host's so the tests never start or reach trassant-host.
#pragma once

#include "platform/com/Types.h"

inline constexpr GUID CLSID_TestHost = {
    0x5E1F0C3A, 0x8B2D, 0x4C6E, {0x9F, 0x70, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F}};
// A class with a bus proxy but no service file: nothing can start it.
inline constexpr GUID CLSID_NoService = {
    0x0D9E8F7A, 0x6B5C, 0x4D3E, {0x8F, 0x2A, 0x1B, 0x0C, 0x9D, 0x8E, 0x7F, 0x60}};

// What the test host answers (see tests/host/linux/TransportHostHelper.cpp).
inline constexpr LONG kTestGroupsNum = 42;
inline constexpr double kTestLatitude = 55.751244;
inline constexpr HRESULT kTestHostFailure = static_cast<HRESULT>(0x80041234u);
