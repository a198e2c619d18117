// The system's text for a status as the system's code quotes it: FormatMessageA
// (Windows's own texts there, the layer's table on Linux) without the closing
// line break, "Код ошибки" and the code where the system has none.
#pragma once

#include <cstdio>
#include <string>

#include "platform/com/Types.h"
#include "platform/win/FormatMessage.h"

namespace testsupport {

inline std::string SystemText(HRESULT hr) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '))
        --n;
    if (n > 0) return std::string(text, n);
    std::snprintf(text, sizeof text, "Код ошибки 0x%08lX",
                  static_cast<unsigned long>(static_cast<DWORD>(hr)));
    return text;
}

} // namespace testsupport
