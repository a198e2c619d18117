/*
 * Converts a GUID to and from the braced 38-character registry form. Data1, Data2 and Data3 are
 * written and read as numbers, most significant digit first, and the Data4 bytes are kept in
 * order, so the text is the same on any machine byte order.
 */
#include "platform/com/Guid.h"

#include <cstdio>

std::string GuidToString(REFGUID g) {
    // The 38 characters and the terminator fit in 40.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(g.Data1), unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

bool GuidFromString(const std::string& text, GUID* guid) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (!guid || text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    unsigned char bytes[16];
    int n = 0;
    // Positions 1 to 36 hold 32 hex digits and four dashes, at 9, 14, 19 and 24. The dashes are
    // stepped over and each pair of digits becomes one byte, giving 16 bytes.
    for (std::size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[n++] = static_cast<unsigned char>(hi * 16 + lo);
        i += 2;
    }
    if (n != 16) return false;
    // The text's first eight digits are Data1's most significant first: "12345678" gives the bytes
    // 0x12, 0x34, 0x56 and 0x78, and so Data1 0x12345678.
    guid->Data1 = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
                  std::uint32_t(bytes[2]) << 8 | bytes[3];
    guid->Data2 = std::uint16_t(bytes[4] << 8 | bytes[5]);
    guid->Data3 = std::uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
    return true;
}
