// The version functions over the block the build puts into an executable's
// ".versioninfo" section (see cmake/VersionBlock.cmake). Narrow texts are UTF-8.
#pragma once

#include <cstdint>
#include <span>

#include "platform/com/Types.h"

using BOOL = int;
using LPCSTR = const char*;
using LPCVOID = const void*;
using LPDWORD = DWORD*;
using PUINT = UINT*;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature; // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// The name of the section that holds the block.
inline constexpr char VersionSectionName[] = ".versioninfo";

// The size of buffer GetFileVersionInfoA needs for the file's block; 0 when the
// file cannot be read, is not ELF, or holds no well-formed block. *handle is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR filename, LPDWORD handle);

// Reads the file's block into `data` (`size` bytes, as GetFileVersionInfoSizeA
// said). A buffer too small for it fails rather than keeping a cut block.
BOOL GetFileVersionInfoA(LPCSTR filename, DWORD handle, DWORD size, LPVOID data);

// Looks a value up in a buffer filled by GetFileVersionInfoA:
//   "\"                         the VS_FIXEDFILEINFO, *size its bytes;
//   "\VarFileInfo\Translation"  (language, code page) pairs of 16-bit words, *size in bytes;
//   "\StringFileInfo\<key>\<name>" a NUL-terminated UTF-8 text, *size its bytes with the NUL.
// The pointer points into `block`. False when the path names nothing.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT size);

namespace versioninfo {
// What GetFileVersionInfoA does once it has the block's bytes, for tests and
// the fuzzer: the buffer size for `block` (0 when it is not a version block),
// and the filling of a buffer of `size` bytes.
DWORD BufferSize(std::span<const std::uint8_t> block);
bool Fill(std::span<const std::uint8_t> block, void* data, DWORD size);
} // namespace versioninfo
