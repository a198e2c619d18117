/*
 * Lays a BSTR out as one malloc block: a 4-byte byte count, then the UTF-16 units, then a zero
 * unit. The returned pointer points at the units, and the free and length functions step back to
 * the prefix.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
    const std::size_t bytes = std::size_t(len) * sizeof(OLECHAR);
    // Rejects any length for which the byte count plus the prefix and terminator would not fit in
    // 32 bits; with 2-byte units that is about 2^31 units.
    if (bytes > std::numeric_limits<std::uint32_t>::max() - kPrefix - sizeof(OLECHAR))
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    const auto byteLen = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &byteLen, kPrefix);
    auto* units = reinterpret_cast<OLECHAR*>(block + kPrefix);
    // A null text gives len zero units rather than failing.
    if (text)
        std::memcpy(units, text, bytes);
    else
        std::memset(units, 0, bytes);
    // The terminator is not counted in the stored length.
    units[len] = 0;
    return units;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    UINT len = 0;
    while (text[len]) ++len;
    return SysAllocStringLen(text, len);
}

void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<unsigned char*>(text) - kPrefix);
}

UINT SysStringByteLen(BSTR text) {
    if (!text) return 0;
    std::uint32_t bytes;
    // memcpy reads the prefix without assuming alignment.
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - kPrefix, kPrefix);
    return bytes;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }
