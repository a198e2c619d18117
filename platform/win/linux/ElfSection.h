// Finds a named section of an ELF file (32 or 64 bits, little-endian) by its
// section headers, the way the version functions find the block the build put
// into the executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elf {

// The file's bytes: its size, and a read of `size` bytes at `offset` that
// answers false when it cannot give all of them.
struct Source {
    std::uint64_t size = 0;
    std::function<bool(std::uint64_t offset, void* into, std::size_t size)> read;
};

struct Section {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The section called `name` whose contents lie wholly inside the file; nothing
// when the file is not ELF, its headers do not fit, or no such section exists.
std::optional<Section> FindSection(const Source& file, std::string_view name);

// Up to `maxSize` bytes of section `name` of the file at `path`. Nothing when
// the file cannot be read or has no such section.
std::optional<std::vector<std::uint8_t>> ReadSection(const std::string& path, std::string_view name,
                                                     std::size_t maxSize);

} // namespace elf
