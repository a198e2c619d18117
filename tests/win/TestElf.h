// Small ELF files for tests of the version functions: a 64-bit header, a section
// name table and, when given, a ".versioninfo" section, with hooks to make the
// file lie about itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace testelf {

struct Options {
    std::optional<std::vector<std::uint8_t>> section; // nothing: no version section
    std::string sectionName = ".versioninfo";
    std::uint64_t sectionOffsetShift = 0; // added to the section's recorded offset
    std::uint64_t sectionSizeExtra = 0;   // added to the section's recorded size
    std::uint16_t shstrndx = 1;
    std::uint64_t shoffExtra = 0;
    std::size_t cutTo = SIZE_MAX; // keep only the first bytes of the file
    std::size_t cutBy = 0;        // drop the last bytes of the file
};

inline void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

inline std::vector<std::uint8_t> Image(const Options& o) {
    std::vector<std::uint8_t> f(64, 0);
    const char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    std::copy(ident, ident + 7, f.begin());
    Put(f, 16, 2, 2);  // executable
    Put(f, 18, 62, 2); // x86-64
    Put(f, 20, 1, 4);  // version
    Put(f, 52, 64, 2); // header size

    const std::uint64_t dataOffset = f.size();
    if (o.section) {
        f.resize(dataOffset + o.section->size());
        std::copy(o.section->begin(), o.section->end(), f.begin() + std::ptrdiff_t(dataOffset));
    }
    while (f.size() % 8)
        f.push_back(0);

    const std::uint64_t namesOffset = f.size();
    const std::string names = std::string("\0.shstrtab\0", 11) + o.sectionName + '\0';
    f.insert(f.end(), names.begin(), names.end());
    while (f.size() % 8)
        f.push_back(0);

    const std::uint64_t shoff = f.size();
    const int count = o.section ? 3 : 2;
    f.resize(f.size() + 64 * count, 0);
    auto header = [&](int i, std::uint32_t name, std::uint32_t type, std::uint64_t offset,
                      std::uint64_t size) {
        const std::size_t h = shoff + 64 * i;
        Put(f, h, name, 4);
        Put(f, h + 4, type, 4);
        Put(f, h + 24, offset, 8);
        Put(f, h + 32, size, 8);
        Put(f, h + 48, 1, 8);
    };
    header(1, 1, 3 /* string table */, namesOffset, names.size());
    if (o.section)
        header(2, 11, 1 /* program data */, dataOffset + o.sectionOffsetShift,
               o.section->size() + o.sectionSizeExtra);
    Put(f, 40, shoff + o.shoffExtra, 8);
    Put(f, 58, 64, 2); // section header size
    Put(f, 60, count, 2);
    Put(f, 62, o.shstrndx, 2);
    if (o.cutTo < f.size()) f.resize(o.cutTo);
    f.resize(f.size() - std::min(o.cutBy, f.size()));
    return f;
}

inline void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace testelf
