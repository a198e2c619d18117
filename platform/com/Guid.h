// GUID text forms (the interface ids of the platform's own interfaces are in
// platform/com/Types.h).
#pragma once

#include <string>

#include "platform/com/Types.h"

// Registry form: "{B3E2A9D4-71C5-4E6F-8A2B-5C9D0E1F2A37}" (38 characters, upper case).
std::string GuidToString(REFGUID guid);
// Parses the registry form (either case); false on anything else.
bool GuidFromString(const std::string& text, GUID* guid);
