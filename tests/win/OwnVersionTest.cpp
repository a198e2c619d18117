// A program's own version block, as cmake/VersionBlock.cmake gives it one (an
// ELF section on Linux, a VERSIONINFO resource on Windows), read back through
// the version functions the way the About dialog reads the program's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/Files.h"
#include "platform/win/Version.h"

namespace {

class OwnVersion : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string program = GetModuleFileName();
        // Set to 1 first so the check below shows that the call writes 0 into it.
        DWORD handle = 1;
        const DWORD size = GetFileVersionInfoSizeA(program.c_str(), &handle);
        ASSERT_GT(size, 0u) << program;
        EXPECT_EQ(handle, 0u);
        // The block is sized to exactly what GetFileVersionInfoSizeA reported, which
        // GetFileVersionInfoA is then given.
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, size, block_.data()));
    }

    // The text at `path`, or "<none>".
    std::string Text(const char* path) {
        void* value = nullptr;
        UINT size = 0;
        if (!VerQueryValueA(block_.data(), path, &value, &size)) return "<none>";
        EXPECT_GT(size, 0u) << path;
        // Reads the value as NUL-ended text that lies inside block_.
        return static_cast<const char*>(value);
    }

    std::vector<unsigned char> block_;
};

TEST_F(OwnVersion, FixedPartHasTheBuildsVersionNumbers) {
    void* value = nullptr;
    UINT size = 0;
    // The path "\\" asks for the fixed part, which must be exactly one VS_FIXEDFILEINFO.
    ASSERT_TRUE(VerQueryValueA(block_.data(), "\\", &value, &size));
    ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0x00030004u);
    EXPECT_EQ(fixed.dwFileType, 1u); // an application
}

TEST_F(OwnVersion, TranslationAndTextsAreTheOnesTheBuildWasGiven) {
    void* value = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueA(block_.data(), "\\VarFileInfo\\Translation", &value, &size));
    ASSERT_EQ(size, 4u);
    const auto* pair = static_cast<const unsigned char*>(value);
    // Translation is two little-endian 16-bit words, language then code page, built here byte by
    // byte; they form the "041904E3" key of the string paths.
    EXPECT_EQ(pair[0] | pair[1] << 8, 0x0419);
    EXPECT_EQ(pair[2] | pair[3] << 8, 0x04E3);

    EXPECT_EQ(Text("\\StringFileInfo\\041904E3\\FileVersion"), "1.2.3.4");
    EXPECT_EQ(Text("\\StringFileInfo\\041904E3\\FileDescription"), "Проверка «версии»");
    EXPECT_EQ(Text("\\StringFileInfo\\041904E3\\Comments"), "a \"quoted\" \\ text");
    // A lowercase key still finds the text, so the lookup ignores case.
    EXPECT_EQ(Text("\\StringFileInfo\\041904e3\\fileversion"), "1.2.3.4");
    // Another translation, or a key the build gave no text, is not found.
    EXPECT_EQ(Text("\\StringFileInfo\\040904B0\\FileVersion"), "<none>");
    EXPECT_EQ(Text("\\StringFileInfo\\041904E3\\ProductName"), "<none>");
}

} // namespace
