// FormatMessageA gives the system's text for an error as UTF-8, in Russian:
// from Windows itself there, from the layer's table on Linux.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FormatMessage.h"

namespace {

constexpr DWORD kFromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::string Allocated(HRESULT hr) {
    LPSTR text = nullptr;
    const DWORD length =
        FormatMessageA(kFromSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                       static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                       reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string result = length && text ? std::string(text, length) : std::string();
    EXPECT_EQ(LocalFree(text), nullptr);
    return result;
}

std::string IntoBuffer(HRESULT hr) {
    char buffer[512];
    const DWORD length = FormatMessageA(kFromSystem, nullptr, static_cast<DWORD>(hr), 0, buffer,
                                        sizeof buffer, nullptr);
    if (length == 0) return {};
    EXPECT_EQ(std::strlen(buffer), length);
    return std::string(buffer, length);
}

// Codes that both systems have a text for.
TEST(SystemText, CommonCodesReadInRussianAsUtf8) {
    const HRESULT codes[] = {E_ACCESSDENIED, E_INVALIDARG,          E_OUTOFMEMORY,
                             E_HANDLE,       RPC_E_SERVER_UNAVAILABLE, RPC_E_CALL_FAILED};
    for (HRESULT hr : codes) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<DWORD>(hr));
        const std::string text = Allocated(hr);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(IntoBuffer(hr), text);
        // Well-formed UTF-8 comes back unchanged from a round trip.
        EXPECT_EQ(ToUtf8(FromUtf8(text)), text);
        EXPECT_EQ(FromUtf8(text).find(u'\uFFFD'), std::u16string::npos);
        const std::u16string wide = FromUtf8(text);
        bool cyrillic = false;
        for (char16_t c : wide)
            cyrillic = cyrillic || (c >= u'\u0400' && c <= u'\u04FF');
        EXPECT_TRUE(cyrillic) << text;
        // A line break may end the text (Windows's texts have one), never split it.
        const std::size_t lineBreak = text.find_first_of("\r\n");
        if (lineBreak != std::string::npos) {
            EXPECT_EQ(text.find_first_not_of("\r\n", lineBreak), std::string::npos) << text;
        }
    }
}

TEST(SystemText, ACodeNobodyKnowsHasNoText) {
    EXPECT_EQ(Allocated(MakeHResult(0x80041234)), "");
    EXPECT_EQ(IntoBuffer(MakeHResult(0x80041234)), "");
}

} // namespace
