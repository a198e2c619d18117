// GUID text forms and the interface ids of the platform's own interfaces.
#pragma once

#include <string>

#include "platform/com/Types.h"

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// Registry form: "{B3E2A9D4-71C5-4E6F-8A2B-5C9D0E1F2A37}" (38 characters, upper case).
std::string GuidToString(REFGUID guid);
// The registry form as UTF-16 into buf, terminator included. Returns the number of
// units written (39), or 0 when cchMax is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buf, int cchMax);
// Parses the registry form (either case); false on anything else.
bool GuidFromString(const std::string& text, GUID* guid);

// The session-bus name under which the local server of a class is registered:
// "org.trassant.Automation.C" followed by the class id's 32 hex digits.
std::string ClassBusName(REFCLSID clsid);
