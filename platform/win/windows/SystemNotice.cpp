#include "platform/win/SystemNotice.h"

#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>
#include <utility>

#include "platform/win/windows/NoticeSeam.h"
#include "platform/win/windows/WideText.h"

// The notification area shows a balloon only while its icon is there, so the
// notice adds an icon of its own (the program's), with the balloon, to a
// hidden window of its own, waits until the shell says the balloon was seen
// (timed out, clicked or closed) or a bound passes, and takes the icon away.
// Windows 10 and 11 show the balloon as a toast; nothing has to be registered
// for it, which a per-user install cannot do for the machine.

namespace {

constexpr UINT kCallbackMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
constexpr std::chrono::milliseconds kDefaultWait{30000};
const wchar_t* const kWindowClass = L"TrassantNoticeWindow";

std::mutex seamMutex;
NotifyIconCall seamCall;
std::chrono::milliseconds waitBound{0};

BOOL NotifyIcon(DWORD message, NOTIFYICONDATAW& data) {
    NotifyIconCall call;
    {
        std::lock_guard<std::mutex> lock(seamMutex);
        call = seamCall;
    }
    return call ? call(message, data) : Shell_NotifyIconW(message, &data);
}

// The bound set by a test; else TRASSANT_NOTICE_WAIT_MS, which the build's
// tests set for the programs they start (Wine's notification area never says
// a balloon was seen, so each failed run would wait the whole bound); else
// the default.
std::chrono::milliseconds WaitBound() {
    {
        std::lock_guard<std::mutex> lock(seamMutex);
        if (waitBound.count() > 0) return waitBound;
    }
    if (const wchar_t* text = _wgetenv(L"TRASSANT_NOTICE_WAIT_MS"); text && *text) {
        wchar_t* end = nullptr;
        const long long value = std::wcstoll(text, &end, 10);
        if (*end == L'\0' && value > 0 && value <= kDefaultWait.count())
            return std::chrono::milliseconds(value);
    }
    return kDefaultWait;
}

// The text into a fixed field of `capacity` units with its NUL: a text too
// long is cut, never inside a surrogate pair, and ends in an ellipsis.
template <std::size_t capacity> void CopyCut(wchar_t (&field)[capacity], const std::string& utf8) {
    const std::wstring text = WideFromUtf8(utf8);
    if (text.size() < capacity) {
        std::wmemcpy(field, text.c_str(), text.size() + 1);
        return;
    }
    std::size_t keep = capacity - 2;
    if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
    std::wmemcpy(field, text.c_str(), keep);
    field[keep] = L'\u2026';
    field[keep + 1] = L'\0';
}

// The program file's own icon (the build gives every program file its icon
// group as resource 1), at the size asked; the system's information icon for
// a program without one. Shared: loaded once, never destroyed.
HICON ProgramIcon(int size) {
    if (auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                                  IMAGE_ICON, size, size, LR_SHARED)))
        return icon;
    return static_cast<HICON>(
        LoadImageW(nullptr, MAKEINTRESOURCEW(32516 /* OIC_INFORMATION */), IMAGE_ICON, size, size,
                   LR_SHARED));
}

LRESULT CALLBACK NoticeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCallbackMessage) {
        // NOTIFYICON_VERSION_4: the event is the low word.
        switch (LOWORD(lParam)) {
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONUSERCLICK:
        case NIN_BALLOONHIDE:
            SetWindowLongPtrW(window, GWLP_USERDATA, 1);
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeNoticeWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = NoticeWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    // A second notice of the process finds the class registered.
    RegisterClassExW(&windowClass);
    // Never shown: it only receives the shell's word on the balloon.
    return CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Serves the window's messages until the shell has said the balloon was seen,
// or the bound has passed.
void WaitUntilSeen(HWND window, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (GetWindowLongPtrW(window, GWLP_USERDATA) != 0) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
    }
}

} // namespace

void SetNotifyIconCallForTests(NotifyIconCall call) {
    std::lock_guard<std::mutex> lock(seamMutex);
    seamCall = std::move(call);
}

void SetNoticeWaitForTests(std::chrono::milliseconds bound) {
    std::lock_guard<std::mutex> lock(seamMutex);
    waitBound = bound.count() > 0 ? bound : std::chrono::milliseconds(0);
}

bool ShowSystemNotice(const TSystemNotice& notice) {
    try {
        const HWND window = MakeNoticeWindow();
        if (!window) return false;
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window;
        data.uID = kIconId;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP | NIF_INFO;
        data.uCallbackMessage = kCallbackMessage;
        data.hIcon = ProgramIcon(GetSystemMetrics(SM_CXSMICON));
        CopyCut(data.szTip, notice.Title);
        CopyCut(data.szInfoTitle, notice.Title);
        CopyCut(data.szInfo, notice.Text);
        // The program's icon in the balloon too, at the large size.
        data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
        data.hBalloonIcon = ProgramIcon(GetSystemMetrics(SM_CXICON));
        bool shown = NotifyIcon(NIM_ADD, data) != FALSE;
        if (shown) {
            NOTIFYICONDATAW version{};
            version.cbSize = sizeof version;
            version.hWnd = window;
            version.uID = kIconId;
            version.uVersion = NOTIFYICON_VERSION_4;
            NotifyIcon(NIM_SETVERSION, version);
            WaitUntilSeen(window, WaitBound());
            NOTIFYICONDATAW gone{};
            gone.cbSize = sizeof gone;
            gone.hWnd = window;
            gone.uID = kIconId;
            NotifyIcon(NIM_DELETE, gone);
        }
        DestroyWindow(window);
        return shown;
    } catch (...) {
        return false;
    }
}
