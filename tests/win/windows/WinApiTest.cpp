// What the Windows build owns on top of the system's functions: its narrow
// texts are UTF-8 (the program's manifest), so a Cyrillic text passes the "A"
// functions unchanged; a box without an answerer is the system's real one; the
// paths of the file functions are Windows paths.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/win/Files.h"
#include "platform/win/FormatMessage.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Shell.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PathOf;
using testsupport::TempFolder;

std::string Utf8(const std::wstring& s) {
    return ToUtf8(std::u16string(s.begin(), s.end()));
}

TEST(WindowsNarrowTexts, TheAnsiCodePageIsUtf8) {
    EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    wchar_t wide[256];
    const DWORD w = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(E_ACCESSDENIED), 0, wide, 256,
                                   nullptr);
    ASSERT_GT(w, 0u);
    char narrow[512];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(E_ACCESSDENIED), 0, narrow, 512,
                                   nullptr);
    EXPECT_EQ(std::string(narrow, n), Utf8(std::wstring(wide, w)));
}

struct ShownBox {
    std::string caption, text;
    std::vector<int> buttons;
};

// Waits for the system's box of this process to be shown, reads what it shows
// and presses `press`. Gives up after a bound, so a box that never comes fails
// the test instead of hanging it.
ShownBox PressWhenShown(int press, const std::atomic<bool>& returned) {
    ShownBox seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
        HWND box = nullptr;
        while ((box = FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr) {
            DWORD pid = 0;
            GetWindowThreadProcessId(box, &pid);
            if (pid == GetCurrentProcessId() && IsWindowVisible(box)) break;
        }
        if (!box) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        wchar_t text[512] = {};
        GetWindowTextW(box, text, 512);
        seen.caption = Utf8(text);
        // The box's text is its static control 0xFFFF.
        GetDlgItemTextW(box, 0xFFFF, text, 512);
        seen.text = Utf8(text);
        for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
            if (GetDlgItem(box, id)) seen.buttons.push_back(id);
        PostMessageW(GetDlgItem(box, press), BM_CLICK, 0, 0);
        break;
    }
    return seen;
}

TEST(WindowsMessageBox, WithoutAnAnswererTheSystemsBoxShowsTheTextAndReturnsThePress) {
    SetMessageBoxAnswerer(nullptr);
    std::atomic<bool> returned{false};
    ShownBox seen;
    std::thread presser([&] { seen = PressWhenShown(IDNO, returned); });
    const int answer = MessageBoxA(nullptr, "Сервер «Трассант» не отвечает.\nПовторить?",
                                   "HRCHECK: ", MB_YESNOCANCEL | MB_ICONQUESTION);
    returned = true;
    presser.join();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(seen.caption, "HRCHECK: ");
    EXPECT_EQ(seen.text, "Сервер «Трассант» не отвечает.\nПовторить?");
    EXPECT_EQ(seen.buttons, (std::vector<int>{IDCANCEL, IDYES, IDNO}));
}

TEST(WindowsMessageBox, AnAnswererTakesTheBoxAndGivesItBackWhenCleared) {
    int asked = 0;
    SetMessageBoxAnswerer([&](const MessageBoxRequest&) {
        ++asked;
        // No window is made for an answered box.
        EXPECT_EQ(FindWindowExW(nullptr, nullptr, L"#32770", nullptr), nullptr);
        return IDRETRY;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "т", "з", MB_RETRYCANCEL), IDRETRY);
    SetMessageBoxAnswerer(nullptr);
    std::atomic<bool> returned{false};
    ShownBox seen;
    std::thread presser([&] { seen = PressWhenShown(IDOK, returned); });
    EXPECT_EQ(MessageBoxA(nullptr, "Снова системное окно", "Ошибка", MB_OK), IDOK);
    returned = true;
    presser.join();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(seen.text, "Снова системное окно");
}

class ShellOpen : public ::testing::Test {
protected:
    // The probe program, copied into a folder whose name needs more than one
    // code page and has spaces.
    void SetUp() override {
        programs_ = root_.Path() / PathOf("Программы и «кавычки»");
        work_ = root_.Path() / PathOf("Рабочая папка");
        fs::create_directories(programs_);
        fs::create_directories(work_);
        const fs::path built = PathOf(ExtractFileDir(GetModuleFileName())) / "win_shell_probe.exe";
        probe_ = programs_ / "пробник.exe";
        fs::copy_file(built, probe_);
    }

    // The probe's record: its folder, then its arguments. The probe renames it
    // into place, and the system's rename holds the file a moment longer, so a
    // record that cannot be opened yet is tried again.
    std::vector<std::string> WaitForRecord() {
        const fs::path record = work_ / "record";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> parts;
        while (parts.empty() && std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(record, std::ios::binary);
            std::string part;
            while (in && std::getline(in, part, '\0'))
                parts.push_back(part);
            if (parts.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return parts;
    }

    TempFolder root_{"shell"};
    fs::path programs_, work_, probe_;
};

TEST_F(ShellOpen, StartsAProgramWithCyrillicPathArgumentsAndFolder) {
    const std::string program = testsupport::Utf8Path(probe_);
    const std::string folder = testsupport::Utf8Path(work_);
    const HINSTANCE result = ShellExecuteA(nullptr, "open", program.c_str(),
                                           "первый \"второй с пробелом\"", folder.c_str(),
                                           SW_HIDE);
    ASSERT_GT(reinterpret_cast<INT_PTR>(result), 32);
    const std::vector<std::string> record = WaitForRecord();
    ASSERT_EQ(record.size(), 3u);
    EXPECT_TRUE(fs::equivalent(PathOf(record[0]), work_)) << record[0];
    EXPECT_EQ(record[1], "первый");
    EXPECT_EQ(record[2], "второй с пробелом");
}

TEST_F(ShellOpen, NothingToOpenIsAResultUpTo32) {
    const std::string missing = testsupport::Utf8Path(programs_ / PathOf("нет такого.exe"));
    const HINSTANCE result =
        ShellExecuteA(nullptr, "open", missing.c_str(), nullptr, nullptr, SW_HIDE);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(result), SE_ERR_FNF);
}

TEST(WindowsPaths, ExtractFileDirKeepsRootsAndTakesEitherSeparator) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\Трассант\\plt\\a.plt", "C:\\Трассант\\plt"},
        {"C:\\a.plt", "C:\\"},
        {"C:/Трассант/kml", "C:/Трассант"},
        {"C:\\Трассант/plt", "C:\\Трассант"},
        {"\\\\сервер\\папка\\a.kml", "\\\\сервер\\папка"},
        {"\\a.plt", "\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractFileDir(c.path), c.folder) << c.path;
    EXPECT_EQ(PathDelim, '\\');
}

} // namespace
