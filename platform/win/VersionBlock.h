// The version block: a tree of nodes laid out as the platform's version resource
// (VS_VERSIONINFO, StringFileInfo, VarFileInfo), little-endian, UTF-16 keys, every
// node and value on a 32-bit boundary counted from the start of the block.
//
// The reader trusts nothing in the block: every length is checked against the
// bytes it is given, so a cut, lying or looping block is refused, never overrun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace versionblock {

using Bytes = std::span<const std::uint8_t>;

enum : std::uint16_t { BinaryValue = 0, TextValue = 1 };

// One node as found in a block. Offsets count from the start of the block.
struct Node {
    std::size_t offset = 0;      // where the node starts
    std::size_t end = 0;         // offset + its length field (checked to lie inside the parent)
    std::uint16_t type = 0;      // BinaryValue or TextValue
    std::u16string key;          // the node's name, without its terminating NUL
    std::size_t valueOffset = 0; // 32-bit aligned, after the key
    std::size_t valueSize = 0;   // bytes, cut to what the node really holds
    std::size_t childrenOffset = 0;
};

// Reads the node at `offset`, which must end by `limit`. False when the header,
// the key or the length field does not fit.
bool ReadNode(Bytes block, std::size_t offset, std::size_t limit, Node& node);

// The root node "VS_VERSION_INFO" at the start of the block. False when the
// block is not a version block.
bool ReadRoot(Bytes block, Node& root);

// Calls `visit` for each child of `parent` in order; stops at the first child
// that does not fit, or when `visit` returns false.
template <class Visit> void ForEachChild(Bytes block, const Node& parent, Visit visit) {
    std::size_t at = parent.childrenOffset;
    while (at < parent.end) {
        Node child;
        if (!ReadNode(block, at, parent.end, child)) return;
        if (!visit(child)) return;
        at = (child.end + 3) & ~std::size_t(3);
    }
}

// Finds the node of a query path such as "\", "\VarFileInfo\Translation" or
// "\StringFileInfo\041904E3\FileVersion" (UTF-8; keys compare without regard
// to the case of ASCII letters). False when the path names no node.
bool FindNode(Bytes block, std::string_view path, Node& node);

// The text of a TextValue node, up to its first NUL, as UTF-8.
std::string TextOf(Bytes block, const Node& node);

// What a version block holds, for the build step that writes the program's own
// block and for tests that need blocks of their own.
struct Contents {
    std::uint32_t fileVersion[4] = {0, 0, 0, 0}; // major, minor, release, build
    std::uint32_t productVersion[4] = {0, 0, 0, 0};
    std::uint32_t fileType = 1; // an application
    // One string table per translation; each entry of `translations` is
    // (language, code page), and the table's key is their eight hex digits.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
    std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// Lays out a block: the fixed part, a StringFileInfo with one table per
// translation holding every string, and a VarFileInfo\Translation list.
std::vector<std::uint8_t> Build(const Contents& contents);

// The eight upper-case hex digits of a translation: language, then code page.
std::string TableKey(std::uint16_t language, std::uint16_t codePage);

} // namespace versionblock
