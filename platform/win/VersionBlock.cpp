/*
 * Reads and writes version blocks. Each node is a six-byte header, a NUL-terminated UTF-16 key,
 * padding to four bytes, its value, further padding, then its children. ReadNode decodes one node
 * within a limit, and ForEachChild steps from one child to the next. FindNode walks a backslash
 * path down from the root, and TextOf turns a text value into UTF-8. Build lays out a whole block
 * with Writer, which fills in each node's length once the node's children are written.
 */
#include "platform/win/VersionBlock.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/rtl/Strings.h"

namespace versionblock {

namespace {

constexpr std::size_t HeaderSize = 6; // length, value length, type
// Rounds up to a multiple of four: 5 gives 8, 8 stays 8.
constexpr std::size_t Align4(std::size_t n) {
    return (n + 3) & ~std::size_t(3);
}

// Callers have already checked that at + 1 lies inside the block.
std::uint16_t U16At(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Folds only A to Z; every other character must match exactly.
char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool SameKey(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

} // namespace

bool ReadNode(Bytes block, std::size_t offset, std::size_t limit, Node& node) {
    // The tests run in this order so that limit - offset is taken only once offset <= limit is
    // known, and cannot wrap.
    if (limit > block.size() || offset > limit || limit - offset < HeaderSize) return false;
    const std::size_t length = U16At(block, offset);
    // A length shorter than the header would make a walk stand still.
    if (length < HeaderSize || length > limit - offset) return false;
    // Resetting matters because key is appended to below; a key left from an earlier call would
    // otherwise remain.
    node = Node{};
    node.offset = offset;
    node.end = offset + length;
    const std::size_t valueLength = U16At(block, offset + 2);
    node.type = U16At(block, offset + 4);

    std::size_t at = offset + HeaderSize;
    for (;;) {
        // For example, a node of length 8 has room for one unit after its header, so only an empty
        // key, just the NUL, fits in it.
        if (node.end - at < 2) return false; // the key has no terminating NUL
        const char16_t c = U16At(block, at);
        at += 2;
        if (c == 0) break;
        node.key += c;
    }
    // Text values count UTF-16 units, binary ones bytes. A value that claims
    // more than the node holds is cut at the node's end.
    node.valueOffset = std::min(Align4(at), node.end);
    const std::size_t claimed = node.type == TextValue ? valueLength * 2 : valueLength;
    node.valueSize = std::min(claimed, node.end - node.valueOffset);
    node.childrenOffset = std::min(Align4(node.valueOffset + node.valueSize), node.end);
    return true;
}

// The root's key must match exactly, case included. This is unlike FindNode's comparisons, which
// ignore ASCII case.
bool ReadRoot(Bytes block, Node& root) {
    return ReadNode(block, 0, block.size(), root) && root.key == u"VS_VERSION_INFO";
}

bool FindNode(Bytes block, std::string_view path, Node& node) {
    Node current;
    if (!ReadRoot(block, current)) return false;
    std::size_t at = 0;
    // For "\VarFileInfo\Translation", the first piece is empty and skipped, then "VarFileInfo" and
    // "Translation" are each looked up among the current node's children. An empty path or "\"
    // gives the root.
    while (at < path.size()) {
        const std::size_t slash = path.find('\\', at);
        const std::size_t stop = slash == std::string_view::npos ? path.size() : slash;
        const std::u16string name = FromUtf8(path.substr(at, stop - at));
        at = stop + 1;
        if (name.empty()) continue; // "\" alone, or a doubled separator
        bool found = false;
        ForEachChild(block, current, [&](const Node& child) {
            // Returning false stops the walk at the first match, so among children with equal keys
            // the earliest wins.
            if (!SameKey(child.key, name)) return true;
            current = child;
            found = true;
            return false;
        });
        if (!found) return false;
    }
    node = current;
    return true;
}

std::string TextOf(Bytes block, const Node& node) {
    std::u16string text;
    // i + 1 < valueSize keeps an odd last byte from being read. A value without a NUL ends at
    // valueSize.
    for (std::size_t i = 0; i + 1 < node.valueSize; i += 2) {
        const char16_t c = U16At(block, node.valueOffset + i);
        if (c == 0) break;
        text += c;
    }
    return ToUtf8(text);
}

std::string TableKey(std::uint16_t language, std::uint16_t codePage) {
    char key[9];
    // Eight hex digits plus the NUL fill the nine-byte buffer: language 0x0419 with code page
    // 0x04E3 gives "041904E3".
    std::snprintf(key, sizeof key, "%04X%04X", unsigned(language), unsigned(codePage));
    return key;
}

namespace {

// Begin returns positions in `out`, and Pad aligns on out.size(), so alignment counts from the
// start of the block as the reader expects.
class Writer {
public:
    std::vector<std::uint8_t> out;

    void U16(std::uint16_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(std::uint16_t(v));
        U16(std::uint16_t(v >> 16));
    }
    void Pad() {
        while (out.size() % 4)
            out.push_back(0);
    }
    void Text(std::u16string_view s) {
        for (char16_t c : s)
            U16(c);
        U16(0);
    }
    // Opens a node; the caller writes its value and children, then calls End.
    std::size_t Begin(std::u16string_view key, std::uint16_t type, std::uint16_t valueLength) {
        // The first Pad aligns the node's start; the second aligns its value after the key.
        Pad();
        const std::size_t start = out.size();
        U16(0); // length, set by End
        U16(valueLength);
        U16(type);
        Text(key);
        Pad();
        return start;
    }
    void End(std::size_t start) {
        // The length covers everything from start to now, children included. Padding before the
        // next sibling is left out because the next Begin writes it.
        const std::size_t length = out.size() - start;
        if (length > 0xFFFF)
            throw std::length_error("a version block node longer than 65535 bytes");
        out[start] = std::uint8_t(length);
        out[start + 1] = std::uint8_t(length >> 8);
    }
};

// Each char is widened unchanged, which is right only for ASCII text such as TableKey's digits.
std::u16string Ascii16(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

} // namespace

std::vector<std::uint8_t> Build(const Contents& c) {
    Writer w;
    // The value length 52 is the thirteen 32-bit words written below.
    const std::size_t root = w.Begin(u"VS_VERSION_INFO", BinaryValue, 52);
    w.U32(0xFEEF04BD); // signature
    w.U32(0x00010000); // structure version
    // Each word packs two parts: version {2, 5, ...} gives 0x00020005 here.
    w.U32((c.fileVersion[0] << 16) | (c.fileVersion[1] & 0xFFFF));
    w.U32((c.fileVersion[2] << 16) | (c.fileVersion[3] & 0xFFFF));
    w.U32((c.productVersion[0] << 16) | (c.productVersion[1] & 0xFFFF));
    w.U32((c.productVersion[2] << 16) | (c.productVersion[3] & 0xFFFF));
    w.U32(0x3F);       // flags mask
    w.U32(0);          // flags
    w.U32(0);          // operating system: not one the block can name
    w.U32(c.fileType); // file type
    w.U32(0);          // subtype
    w.U32(0);          // date, high part
    w.U32(0);          // date, low part

    const std::size_t sfi = w.Begin(u"StringFileInfo", TextValue, 0);
    // Every table holds the same strings; only the tables' keys differ by translation.
    for (const auto& [language, codePage] : c.translations) {
        const std::size_t table = w.Begin(Ascii16(TableKey(language, codePage)), TextValue, 0);
        for (const auto& [name, value] : c.strings) {
            // The value length counts UTF-16 units including the NUL, so "1.0" gives 4.
            const std::size_t s =
                w.Begin(name, TextValue, static_cast<std::uint16_t>(value.size() + 1));
            w.Text(value);
            w.End(s);
        }
        w.End(table);
    }
    w.End(sfi);

    const std::size_t vfi = w.Begin(u"VarFileInfo", TextValue, 0);
    // The value holds four bytes for each (language, code page) pair.
    const std::size_t var =
        w.Begin(u"Translation", BinaryValue, static_cast<std::uint16_t>(4 * c.translations.size()));
    for (const auto& [language, codePage] : c.translations) {
        w.U16(language);
        w.U16(codePage);
    }
    // Nodes are closed from the innermost out, so each length includes its finished children.
    w.End(var);
    w.End(vfi);
    w.End(root);
    return std::move(w.out);
}

} // namespace versionblock
