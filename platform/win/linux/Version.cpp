#include "platform/win/Version.h"
#include "platform/win/linux/VersionInfo.h"

#include <cstring>
#include <string>

#include "platform/win/linux/ElfSection.h"
#include "platform/win/VersionBlock.h"

// The buffer GetFileVersionInfoA fills starts with the block exactly as stored
// (UTF-16 texts), so "\" and "\VarFileInfo\Translation" point straight into it.
// The narrow ("A") texts are made once, while filling, into an area after the
// block: the text whose UTF-16 value sits at block offset o goes to
// narrowBase + 2 * o. Values of different nodes never overlap and are at least
// a node header apart, and UTF-8 takes at most 3 bytes for each 2 of UTF-16, so
// every text fits its slot of 2 * (value bytes) + 2 without a lookup table.
//
//   [0, L)                  the block (L = its root's length field)
//   [A, A + 12)             A = L rounded up to 4: "VBU8", buffer size, narrowBase
//   [narrowBase, +2L+2)     the UTF-8 texts

namespace versioninfo {

namespace {

using versionblock::Bytes;
using versionblock::Node;

constexpr char Magic[4] = {'V', 'B', 'U', '8'};
constexpr std::size_t TrailerSize = 12;
// Deeper than any real block; keeps a hostile one from exhausting the stack.
constexpr int MaxDepth = 16;

std::size_t Align4(std::size_t n) {
    return (n + 3) & ~std::size_t(3);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::size_t SlotCapacity(const Node& node) {
    return 2 * node.valueSize + 2;
}

void WriteTexts(Bytes block, const Node& node, std::uint8_t* data, std::size_t narrowBase,
                std::size_t size, int depth) {
    if (node.type == versionblock::TextValue && node.valueSize > 0) {
        const std::string text = versionblock::TextOf(block, node);
        const std::size_t slot = narrowBase + 2 * node.valueOffset;
        if (text.size() < SlotCapacity(node) && slot + text.size() < size)
            std::memcpy(data + slot, text.c_str(), text.size() + 1);
    }
    if (depth >= MaxDepth) return;
    versionblock::ForEachChild(block, node, [&](const Node& child) {
        WriteTexts(block, child, data, narrowBase, size, depth + 1);
        return true;
    });
}

} // namespace

DWORD BufferSize(std::span<const std::uint8_t> block) {
    Node root;
    if (!versionblock::ReadRoot(block, root)) return 0;
    const std::size_t length = root.end;
    return static_cast<DWORD>(Align4(Align4(length) + TrailerSize + 2 * length + 2));
}

bool Fill(std::span<const std::uint8_t> block, void* data, DWORD size) {
    if (data == nullptr) return false;
    auto* out = static_cast<std::uint8_t*>(data);
    const DWORD need = BufferSize(block);
    if (need == 0 || size < need) {
        // Leave nothing that a later query could take for a block.
        std::memset(out, 0, std::min<std::size_t>(size, 2));
        return false;
    }
    Node root;
    versionblock::ReadRoot(block, root);
    const std::size_t length = root.end;
    std::memset(out, 0, size);
    std::memcpy(out, block.data(), length);
    const std::size_t trailer = Align4(length);
    const std::size_t narrowBase = trailer + TrailerSize;
    std::memcpy(out + trailer, Magic, 4);
    Put32(out + trailer + 4, size);
    Put32(out + trailer + 8, static_cast<std::uint32_t>(narrowBase));
    const Bytes copy(out, length);
    WriteTexts(copy, root, out, narrowBase, size, 0);
    return true;
}

} // namespace versioninfo

DWORD GetFileVersionInfoSizeA(LPCSTR filename, LPDWORD handle) {
    if (handle) *handle = 0;
    if (filename == nullptr) return 0;
    const auto bytes = elf::ReadSection(filename, VersionSectionName, 0xFFFF);
    return bytes ? versioninfo::BufferSize(*bytes) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR filename, DWORD /*handle*/, DWORD size, LPVOID data) {
    if (filename == nullptr || data == nullptr) return false;
    const auto bytes = elf::ReadSection(filename, VersionSectionName, 0xFFFF);
    if (!bytes) {
        std::memset(data, 0, std::min<std::size_t>(size, 2));
        return false;
    }
    return versioninfo::Fill(*bytes, data, size);
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT size) {
    if (block == nullptr || subBlock == nullptr || buffer == nullptr) return false;
    const auto* data = static_cast<const std::uint8_t*>(block);
    const std::size_t length = std::size_t(data[0]) | std::size_t(data[1]) << 8;
    if (length < 6) return false; // a failed fill, or not a block at all
    const std::uint8_t* trailer = data + versioninfo::Align4(length);
    if (std::memcmp(trailer, versioninfo::Magic, 4) != 0) return false;
    const std::size_t total = versioninfo::Get32(trailer + 4);
    const std::size_t narrowBase = versioninfo::Get32(trailer + 8);

    const versionblock::Bytes raw(data, length);
    versionblock::Node node;
    if (!versionblock::FindNode(raw, subBlock, node) || node.valueSize == 0) return false;
    if (node.type == versionblock::TextValue) {
        const std::size_t slot = narrowBase + 2 * node.valueOffset;
        const std::size_t capacity = versioninfo::SlotCapacity(node);
        if (slot > total || capacity > total - slot) return false;
        const char* text = reinterpret_cast<const char*>(data + slot);
        const std::size_t n = strnlen(text, capacity);
        if (n == capacity) return false;
        *buffer = const_cast<char*>(text);
        if (size) *size = static_cast<UINT>(n + 1);
        return true;
    }
    *buffer = const_cast<std::uint8_t*>(data + node.valueOffset);
    if (size) *size = static_cast<UINT>(node.valueSize);
    return true;
}
