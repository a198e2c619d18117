// Where the Linux build keeps a program's version block, and what
// GetFileVersionInfoA does with its bytes (for tests and the fuzzer).
#pragma once

#include <cstdint>
#include <span>

#include "platform/win/Version.h"

// The ELF section that holds the block (cmake/VersionBlock.cmake puts it there).
inline constexpr char VersionSectionName[] = ".versioninfo";

namespace versioninfo {
// The buffer size for `block` (0 when it is not a version block), and the
// filling of a buffer of `size` bytes.
DWORD BufferSize(std::span<const std::uint8_t> block);
bool Fill(std::span<const std::uint8_t> block, void* data, DWORD size);
} // namespace versioninfo
