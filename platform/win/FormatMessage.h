// FormatMessageA over the layer's own message table.
#pragma once

#include <cstdarg>

#include "platform/com/Types.h"

using LPSTR = char*;
using LPCVOID = const void*;
using HLOCAL = void*;

enum : DWORD {
    FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100,
    FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200,
    FORMAT_MESSAGE_FROM_STRING = 0x00000400,
    FORMAT_MESSAGE_FROM_HMODULE = 0x00000800,
    FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000,
};

enum : WORD { LANG_NEUTRAL = 0x00, SUBLANG_DEFAULT = 0x01 };
constexpr DWORD MAKELANGID(WORD primary, WORD sub) { return (DWORD(sub) << 10) | primary; }

// With FORMAT_MESSAGE_ALLOCATE_BUFFER, *(LPSTR*)buffer receives a text to free with
// LocalFree. Returns the text's length, or 0 when the code has no text.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, va_list* arguments);
HLOCAL LocalFree(HLOCAL mem);
