/*
 * Finds a named section through a Source. It checks the ELF identification, picks the 32- or
 * 64-bit field positions, and reads the section header table and the table of section names. It
 * then compares each header's name with the wanted one. Every offset and size taken from the file
 * is checked against file.size before use. ReadSection wraps a regular file in a Source that reads
 * with pread, and copies at most maxSize bytes of the section it finds.
 */
#include "platform/win/linux/ElfSection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace elf {

namespace {

// The highest byte is read first and shifted down: bytes 0x34, 0x12 with bytes = 2 give 0x1234.
std::uint64_t Le(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// True when [offset, offset + size) lies inside a file of `fileSize` bytes.
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Comparing with fileSize - offset keeps offset + size from overflowing. A zero size at offset
    // == fileSize counts as inside.
    return offset <= fileSize && size <= fileSize - offset;
}

struct Layout {
    bool wide;            // 64-bit headers
    int word;             // size of an address or offset field
    // The whole standard header is read: 40 bytes in 32-bit files, 64 in 64-bit ones, which
    // ReadHeader's 64-byte buffer holds.
    std::size_t shdrSize; // bytes of one section header we read
};

struct SectionHeader {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint32_t link = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// A SHT_NOBITS section takes no bytes in the file, so its offset and size point at no contents.
constexpr std::uint32_t SHT_NOBITS = 8;
constexpr std::uint16_t SHN_XINDEX = 0xFFFF;
// More headers than any real file has; the file's size bounds them anyway.
constexpr std::uint64_t MaxSections = 1u << 20;

// The whole header is read in one call, then the fields are picked at their 32- or 64-bit
// positions.
bool ReadHeader(const Source& file, const Layout& l, std::uint64_t at, SectionHeader& h) {
    std::uint8_t b[64];
    if (!file.read(at, b, l.shdrSize)) return false;
    h.name = static_cast<std::uint32_t>(Le(b, 4));
    h.type = static_cast<std::uint32_t>(Le(b + 4, 4));
    if (l.wide) {
        h.offset = Le(b + 24, 8);
        h.size = Le(b + 32, 8);
        h.link = static_cast<std::uint32_t>(Le(b + 40, 4));
    } else {
        h.offset = Le(b + 16, 4);
        h.size = Le(b + 20, 4);
        h.link = static_cast<std::uint32_t>(Le(b + 24, 4));
    }
    return true;
}

} // namespace

std::optional<Section> FindSection(const Source& file, std::string_view name) {
    std::uint8_t ident[64];
    // 52 bytes is the 32-bit header, the smallest an ELF file can have. Byte 4 gives the class and
    // byte 5 the byte order.
    if (file.size < 52 || !file.read(0, ident, 16)) return std::nullopt;
    if (std::memcmp(ident,
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        ident[5] != 1 /* little-endian */)
        return std::nullopt;
    Layout l{};
    if (ident[4] == 2) {
        l = {true, 8, 64};
    } else if (ident[4] == 1) {
        l = {false, 4, 40};
    } else {
        return std::nullopt;
    }
    const std::size_t ehdrSize = l.wide ? 64 : 52;
    // Once the header's size is known, the whole header is read again into the same buffer.
    if (file.size < ehdrSize || !file.read(0, ident, ehdrSize)) return std::nullopt;
    const std::uint64_t shoff = Le(ident + (l.wide ? 40 : 32), l.word);
    const std::uint8_t* tail = ident + (l.wide ? 58 : 46);
    const std::uint64_t shentsize = Le(tail, 2);
    std::uint64_t shnum = Le(tail + 2, 2);
    std::uint64_t shstrndx = Le(tail + 4, 2);
    // shentsize may be larger than shdrSize, since extra bytes are skipped, but not smaller,
    // because ReadHeader reads shdrSize bytes at every entry. The first entry is checked to fit
    // before it can be read for the extended counts.
    if (shoff == 0 || shentsize < l.shdrSize) return std::nullopt;
    if (!Inside(shoff, shentsize, file.size)) return std::nullopt;

    // Files with very many sections keep the true count and the names'
    // section index in the first header.
    if (shnum == 0 || shstrndx == SHN_XINDEX) {
        SectionHeader first;
        if (!ReadHeader(file, l, shoff, first)) return std::nullopt;
        if (shnum == 0) shnum = first.size;
        if (shstrndx == SHN_XINDEX) shstrndx = first.link;
    }
    // MaxSections is checked before the product below, so shnum * shentsize stays under 2^20 *
    // 65535 and cannot overflow. shstrndx < shnum puts the names' header inside the table.
    if (shnum == 0 || shnum > MaxSections || shstrndx >= shnum) return std::nullopt;
    if (!Inside(shoff, shnum * shentsize, file.size)) return std::nullopt;

    SectionHeader names;
    if (!ReadHeader(file, l, shoff + shstrndx * shentsize, names)) return std::nullopt;
    if (names.type == SHT_NOBITS || !Inside(names.offset, names.size, file.size))
        return std::nullopt;

    // The wanted name is compared together with its NUL, so ".ver" matches only ".ver" and not
    // ".version".
    std::vector<char> wanted(name.begin(), name.end());
    wanted.push_back('\0');
    std::vector<char> found(wanted.size());
    for (std::uint64_t i = 0; i < shnum; ++i) {
        SectionHeader h;
        if (!ReadHeader(file, l, shoff + i * shentsize, h)) return std::nullopt;
        // Names too near the end of the string table to hold wanted.size() bytes are skipped,
        // since they cannot match.
        if (h.name >= names.size || names.size - h.name < wanted.size()) continue;
        if (!file.read(names.offset + h.name, found.data(), found.size())) return std::nullopt;
        if (found != wanted) continue;
        // The first header with the name decides. If its contents are missing or lie outside the
        // file, the answer is nothing rather than a further search.
        if (h.type == SHT_NOBITS || !Inside(h.offset, h.size, file.size)) return std::nullopt;
        return Section{h.offset, h.size};
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ReadSection(const std::string& path, std::string_view name,
                                                     std::size_t maxSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Closes fd on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Only regular files go on; a directory or a device is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

    Source file;
    file.size = static_cast<std::uint64_t>(st.st_size);
    // pread leaves the file position alone. An interrupted call is retried, and 0 bytes means the
    // file ended early.
    file.read = [fd](std::uint64_t offset, void* into, std::size_t size) {
        auto* p = static_cast<char*>(into);
        while (size > 0) {
            const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false; // an error, or the file got shorter
            p += n;
            offset += static_cast<std::uint64_t>(n);
            size -= static_cast<std::size_t>(n);
        }
        return true;
    };
    const auto section = FindSection(file, name);
    if (!section) return std::nullopt;
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(section->size, maxSize)));
    // An empty section is answered with an empty vector without reading.
    if (!bytes.empty() && !file.read(section->offset, bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

} // namespace elf
