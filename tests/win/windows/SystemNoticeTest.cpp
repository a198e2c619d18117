#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/SystemNotice.h"
#include "platform/win/windows/NoticeSeam.h"

// The notice as the shell gets it: the calls of Shell_NotifyIconW, their
// texts, flags and the program's icon, taken through the seam; and the
// system's own notification area (Wine's) taking the balloon.

namespace {

struct Call {
    DWORD message;
    NOTIFYICONDATAW data;
    bool windowAlive;
};

struct Notice : testing::Test {
    std::vector<Call> calls;
    BOOL answer = TRUE;
    // What the shell does on the balloon's arrival (say it was seen, ...).
    std::function<void(const NOTIFYICONDATAW&)> onAdd;
    void SetUp() override {
        SetNotifyIconCallForTests([this](DWORD message, const NOTIFYICONDATAW& data) {
            calls.push_back({message, data, IsWindow(data.hWnd) != FALSE});
            if (message == NIM_ADD && onAdd) onAdd(data);
            return message == NIM_ADD ? answer : TRUE;
        });
        SetNoticeWaitForTests(std::chrono::milliseconds(100));
    }
    void TearDown() override {
        SetNotifyIconCallForTests(nullptr);
        SetNoticeWaitForTests(std::chrono::milliseconds(0));
    }
};

// The program's icon as the build gives it to every program file (this test's too).
HICON ProgramIcon(int metric) {
    const int size = GetSystemMetrics(metric);
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_SHARED));
}

} // namespace

TEST_F(Notice, AddsTheBalloonWithTheProgramsIconThenTakesItAway) {
    EXPECT_TRUE(ShowSystemNotice({"Ночная выгрузка треков", "Треки за 11.12.2026-13.12.2026 не выгружены."}));
    ASSERT_EQ(calls.size(), 3u);
    const NOTIFYICONDATAW& add = calls[0].data;
    EXPECT_EQ(calls[0].message, DWORD(NIM_ADD));
    EXPECT_TRUE(calls[0].windowAlive);
    EXPECT_EQ(add.cbSize, sizeof(NOTIFYICONDATAW));
    EXPECT_EQ(add.uFlags & (NIF_INFO | NIF_ICON | NIF_TIP | NIF_MESSAGE),
              UINT(NIF_INFO | NIF_ICON | NIF_TIP | NIF_MESSAGE));
    EXPECT_EQ(std::wstring(add.szInfoTitle), L"Ночная выгрузка треков");
    EXPECT_EQ(std::wstring(add.szTip), L"Ночная выгрузка треков");
    EXPECT_EQ(std::wstring(add.szInfo), L"Треки за 11.12.2026-13.12.2026 не выгружены.");
    EXPECT_EQ(add.dwInfoFlags, DWORD(NIIF_USER | NIIF_LARGE_ICON));
    ASSERT_NE(ProgramIcon(SM_CXSMICON), nullptr) << "the test program carries the program's icon";
    EXPECT_EQ(add.hIcon, ProgramIcon(SM_CXSMICON));
    EXPECT_EQ(add.hBalloonIcon, ProgramIcon(SM_CXICON));

    EXPECT_EQ(calls[1].message, DWORD(NIM_SETVERSION));
    EXPECT_EQ(calls[1].data.uVersion, UINT(NOTIFYICON_VERSION_4));
    EXPECT_EQ(calls[2].message, DWORD(NIM_DELETE));
    for (const Call& c : calls) {
        EXPECT_EQ(c.data.hWnd, add.hWnd);
        EXPECT_EQ(c.data.uID, add.uID);
    }
    EXPECT_FALSE(IsWindow(add.hWnd)) << "the notice's window goes with its icon";
}

// The shell says the balloon was seen (timed out, clicked, closed): the icon
// goes then, not at the end of the bound.
TEST_F(Notice, EndsWhenTheShellSaysTheBalloonWasSeen) {
    for (const WORD event : {WORD(NIN_BALLOONTIMEOUT), WORD(NIN_BALLOONUSERCLICK), WORD(NIN_BALLOONHIDE)}) {
        SCOPED_TRACE(event);
        calls.clear();
        SetNoticeWaitForTests(std::chrono::minutes(2));
        onAdd = [event](const NOTIFYICONDATAW& d) {
            PostMessageW(d.hWnd, d.uCallbackMessage, 0, MAKELPARAM(event, d.uID));
        };
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(ShowSystemNotice({"Заголовок", "Текст"}));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().message, DWORD(NIM_DELETE));
    }
}

TEST_F(Notice, ABalloonTheShellRefusesIsReportedAndNothingIsLeft) {
    answer = FALSE;
    EXPECT_FALSE(ShowSystemNotice({"Ночная выгрузка треков", "Текст"}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].message, DWORD(NIM_ADD));
    EXPECT_FALSE(IsWindow(calls[0].data.hWnd));
}

// The balloon's fields are fixed arrays: a longer text is cut with an
// ellipsis, never inside a surrogate pair.
TEST_F(Notice, TextsLongerThanTheBalloonsFieldsAreCut) {
    const std::string emoji = "\xF0\x9F\x9A\x9A"; // one character, two UTF-16 units
    struct Case {
        const char* name;
        std::string text;
        std::wstring kept; // before the ellipsis
    } cases[] = {
        {"plain", std::string(300, 'x'), std::wstring(254, L'x')},
        {"a pair at the cut", std::string(253, 'x') + emoji + "yy", std::wstring(253, L'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        EXPECT_TRUE(ShowSystemNotice({std::string(100, 'T'), c.text}));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(std::wstring(calls[0].data.szInfo), c.kept + L"\u2026");
        EXPECT_EQ(std::wstring(calls[0].data.szInfoTitle), std::wstring(62, L'T') + L"\u2026");
    }
    // Exactly as long as the field holds: unchanged.
    calls.clear();
    EXPECT_TRUE(ShowSystemNotice({"T", std::string(255, 'z')}));
    EXPECT_EQ(std::wstring(calls[0].data.szInfo), std::wstring(255, L'z'));
}

// The system's own notification area: Wine's takes the balloon. Wine makes
// one only with a display: the tests' own prefix draws nowhere, so this runs
// again in the prefix that draws, under Xvfb (notice_under_x.sh), where
// TRASSANT_EXPECT_TRAY makes a missing notification area a failure.
TEST(SystemNotice, TheSystemsNotificationAreaTakesTheBalloon) {
    GetDesktopWindow(); // Wine's desktop, and with it its notification area, starts
    if (!FindWindowW(L"Shell_TrayWnd", nullptr) && !std::getenv("TRASSANT_EXPECT_TRAY"))
        GTEST_SKIP() << "no notification area in this prefix (it draws nowhere)";
    SetNotifyIconCallForTests(nullptr);
    SetNoticeWaitForTests(std::chrono::milliseconds(200));
    EXPECT_TRUE(ShowSystemNotice({"Ночная выгрузка треков", "Проверка уведомления."}));
    SetNoticeWaitForTests(std::chrono::milliseconds(0));
}
