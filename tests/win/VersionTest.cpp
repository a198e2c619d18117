// The version functions over blocks put into small ELF files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/linux/VersionInfo.h"
#include "platform/win/VersionBlock.h"
#include "tests/win/TestElf.h"

namespace {

namespace fs = std::filesystem;

versionblock::Contents ProgramContents() {
    versionblock::Contents c;
    c.fileVersion[0] = 1;
    c.fileVersion[3] = 7;
    c.translations = {{0x0419, 0x04E3}};
    c.strings = {{u"FileVersion", u"1.0"}, {u"ProductName", u"Трассант «экспорт»"}};
    return c;
}

class VersionFile : public ::testing::Test {
protected:
    // Each test gets its own fresh temporary folder, which TearDown removes with everything in it.
    void SetUp() override {
        char name[] = "/tmp/trassant-version-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const testelf::Options& o) {
        // count_ gives every written file its own name, so the cases of one test never overwrite
        // each other.
        const std::string path = dir_ + "/file" + std::to_string(++count_);
        testelf::Write(path, testelf::Image(o));
        return path;
    }
    // Reads the file's block as the dialog does; empty when any step refuses.
    std::vector<std::uint8_t> Read(const std::string& path) {
        // Starts at 1 so the expectation shows the call sets it to 0, even when it refuses.
        DWORD handle = 1;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        EXPECT_EQ(handle, 0u);
        // An empty vector stands for a refusal at either step.
        if (size == 0) return {};
        std::vector<std::uint8_t> buffer(size);
        if (!GetFileVersionInfoA(path.c_str(), 0, size, buffer.data())) return {};
        return buffer;
    }

    std::string dir_;
    int count_ = 0;
};

std::string Text(const std::vector<std::uint8_t>& buffer, const char* path) {
    void* value = nullptr;
    UINT size = 0;
    if (!VerQueryValueA(buffer.data(), path, &value, &size)) return "<none>";
    const char* text = static_cast<const char*>(value);
    // The size counts the ending NUL: "1.0" has size 4.
    EXPECT_EQ(size, std::strlen(text) + 1) << path;
    return text;
}

TEST_F(VersionFile, ReadsFixedPartTranslationAndTexts) {
    // The block built from ProgramContents becomes the ELF's version section.
    const auto buffer = Read(Write({.section = versionblock::Build(ProgramContents())}));
    ASSERT_FALSE(buffer.empty());

    void* value = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueA(buffer.data(), "\\", &value, &size));
    ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed.dwFileVersionLS, 7u);

    ASSERT_TRUE(VerQueryValueA(buffer.data(), "\\VarFileInfo\\Translation", &value, &size));
    ASSERT_EQ(size, 4u);
    const auto* pair = static_cast<const std::uint8_t*>(value);
    EXPECT_EQ(pair[0] | pair[1] << 8, 0x0419);
    EXPECT_EQ(pair[2] | pair[3] << 8, 0x04E3);

    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\041904E3\\FileVersion"), "1.0");
    // A lowercase key finds the same text.
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\041904e3\\fileversion"), "1.0");
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\041904E3\\ProductName"), "Трассант «экспорт»");
    // A translation the block lacks, or a key it has no text for, is not found.
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\040904B0\\FileVersion"), "<none>");
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\041904E3\\Comments"), "<none>");
}

TEST_F(VersionFile, RefusesFilesWithoutAWellFormedBlock) {
    const auto good = versionblock::Build(ProgramContents());
    // Writes the block's 16-bit little-endian length field, its first two bytes.
    auto withLength = [&](std::uint16_t length) {
        auto b = good;
        b[0] = std::uint8_t(length);
        b[1] = std::uint8_t(length >> 8);
        return b;
    };
    auto wrongRoot = good;
    // Byte 6 follows the three 16-bit header fields, so it is the first unit of the root key;
    // changing it makes the root key something other than VS_VERSION_INFO.
    wrongRoot[6] = 'X';
    // Twelve bytes whose length field says 12: a header followed by the key "VS_" in UTF-16, with
    // no NUL to end it.
    auto keyWithoutEnd = std::vector<std::uint8_t>{12, 0, 0, 0, 0, 0, 'V', 0, 'S', 0, '_', 0};

    struct Case {
        const char* what;
        testelf::Options file;
    };
    // Each case corrupts the section, its lengths, its place in the file, or the ELF header.
    const Case cases[] = {
        {"no version section", {}},
        {"another section name", {.section = good, .sectionName = ".versioninfx"}},
        {"empty section", {.section = std::vector<std::uint8_t>{}}},
        {"section shorter than a node header", {.section = std::vector<std::uint8_t>{40, 0, 0}}},
        {"length field beyond the section", {.section = withLength(good.size() + 4)}},
        {"length field shorter than a header", {.section = withLength(4)}},
        {"root key without its NUL", {.section = keyWithoutEnd}},
        {"root that is not VS_VERSION_INFO", {.section = wrongRoot}},
        {"section offset beyond the file", {.section = good, .sectionOffsetShift = 1u << 20}},
        {"section size beyond the file", {.section = good, .sectionSizeExtra = 1u << 20}},
        {"huge section offset", {.section = good, .sectionOffsetShift = ~0ull - 8}},
        {"names index out of range", {.section = good, .shstrndx = 7}},
        {"section headers beyond the file", {.section = good, .shoffExtra = 1u << 20}},
        {"file cut inside the section headers", {.section = good, .cutBy = 10}},
        {"file cut inside the ELF header", {.section = good, .cutTo = 40}},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.file);
        // For every case, all three steps must refuse, including a query on a buffer that was
        // never filled.
        DWORD handle = 0;
        EXPECT_EQ(GetFileVersionInfoSizeA(path.c_str(), &handle), 0u) << c.what;
        // The 0xAB filler means a query cannot pass by finding zeros left in the buffer.
        std::vector<std::uint8_t> buffer(4096, 0xAB);
        EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, 4096, buffer.data())) << c.what;
        void* value = nullptr;
        EXPECT_FALSE(VerQueryValueA(buffer.data(), "\\", &value, nullptr)) << c.what;
    }

    std::vector<std::uint8_t> buffer(64);
    // A missing file, a folder, a null name and a file that is not ELF all give 0; a null handle
    // pointer is accepted.
    EXPECT_EQ(GetFileVersionInfoSizeA((dir_ + "/missing").c_str(), nullptr), 0u);
    EXPECT_EQ(GetFileVersionInfoSizeA(dir_.c_str(), nullptr), 0u); // a folder
    EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, nullptr), 0u);
    testelf::Write(dir_ + "/text", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(GetFileVersionInfoSizeA((dir_ + "/text").c_str(), nullptr), 0u);
    EXPECT_FALSE(GetFileVersionInfoA((dir_ + "/text").c_str(), 0, 64, buffer.data()));
}

TEST_F(VersionFile, ABufferTooSmallIsRefusedNotCut) {
    const std::string path = Write({.section = versionblock::Build(ProgramContents())});
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> buffer(size);
    // One byte short is refused rather than filled with a cut block, and a query on that buffer
    // then fails.
    EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size - 1, buffer.data()));
    void* value = nullptr;
    EXPECT_FALSE(VerQueryValueA(buffer.data(), "\\", &value, nullptr));
}

// Lengths inside the block that claim more than their node holds: the reader
// keeps to the node, and what lies beyond is not found.
TEST(VersionBlock, InnerLengthsThatLieAreKeptInsideTheirNode) {
    auto block = versionblock::Build(ProgramContents());
    // FindNode over the untouched block gives the FileVersion node's offset, which the cases below
    // edit at.
    const versionblock::Bytes bytes(block);
    versionblock::Node file;
    ASSERT_TRUE(versionblock::FindNode(bytes, "\\StringFileInfo\\041904E3\\FileVersion", file));

    // The text's unit count far beyond its node: the text stops at its NUL.
    auto longValue = block;
    // Bytes 2 and 3 of the node are its value length, set here to 0x7FFF units, far past the node.
    longValue[file.offset + 2] = 0xFF;
    longValue[file.offset + 3] = 0x7F;
    versionblock::Node node;
    ASSERT_TRUE(versionblock::FindNode(longValue, "\\StringFileInfo\\041904E3\\FileVersion", node));
    // The reader keeps the value inside the node, and the text still stops at its NUL.
    EXPECT_LE(node.valueOffset + node.valueSize, node.end);
    EXPECT_EQ(versionblock::TextOf(longValue, node), "1.0");
    // BufferSize and Fill also work directly on a block that is not inside a file.
    DWORD size = versioninfo::BufferSize(longValue);
    std::vector<std::uint8_t> buffer(size);
    ASSERT_TRUE(versioninfo::Fill(longValue, buffer.data(), size));
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\041904E3\\FileVersion"), "1.0");

    // A string's length field beyond its table: that string and the ones after
    // it are not found, the rest of the block still is.
    auto longNode = block;
    // The node's length field is set to 0xF0 bytes, more than its table holds.
    longNode[file.offset] = 0xF0;
    longNode[file.offset + 1] = 0x00;
    // ProductName is still refused, while the Translation in VarFileInfo is found.
    EXPECT_FALSE(versionblock::FindNode(longNode, "\\StringFileInfo\\041904E3\\ProductName", node));
    EXPECT_TRUE(versionblock::FindNode(longNode, "\\VarFileInfo\\Translation", node));

    // A zero length field would never move a walk on.
    auto zero = block;
    // A length of 0 is refused, so a walk cannot loop in place on it.
    zero[file.offset] = 0;
    zero[file.offset + 1] = 0;
    EXPECT_FALSE(versionblock::FindNode(zero, "\\StringFileInfo\\041904E3\\FileVersion", node));
}

} // namespace
