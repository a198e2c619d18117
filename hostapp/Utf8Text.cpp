/*
 * Validates UTF-8 one sequence at a time. SequenceLength measures the well-formed sequence at the
 * front of a view. ValidUtf8 copies each such sequence and puts U+FFFD for each byte that begins
 * none. Utf8Prefix counts lead bytes to cut after a number of code points.
 */
#include "hostapp/Utf8Text.h"

namespace hostapp {

namespace {

// Length of the valid sequence at s[0], or 0 when it is not one.
std::size_t SequenceLength(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t n;
    char32_t cp;
    // C0, C1 and F5 upward never lead a sequence; an F4 lead can still exceed U+10FFFF, which is
    // checked below.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        // Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        return 0;
    return n;
}

} // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = SequenceLength(text.substr(at));
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is passed over, so a cut-short E2 82 yields two U+FFFD, one for each
            // byte.
            ++at;
        } else {
            out.append(text.substr(at, n));
            at += n;
        }
    }
    return out;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t limit, std::size_t* count) {
    std::size_t points = 0, cut = text.size();
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        // Example: "aéb" (61 C3 A9 62) with limit 2 cuts at byte 3, giving "aé" and a count of 3.
        if (points == limit) cut = std::min(cut, at);
        ++points;
    }
    if (count) *count = points;
    return text.substr(0, cut);
}

} // namespace hostapp
