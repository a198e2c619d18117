/*
 * Implements the window-driving helpers the header declares: reading another process's windows
 * (text, class, placement), finding its top-level windows and system message boxes, and feeding it
 * synthetic mouse and keyboard input. Window text goes through timed messages, so a hung target
 * yields a marker instead of stalling the test. TopWindowWhere is the enumeration the lookups
 * build on; MessageBoxes uses it only to visit windows. Input helpers pause after each batch so
 * the target can handle it, and SavePicture does nothing unless TRASSANT_WINDOW_PICTURES names a
 * folder.
 */
#include "tests/e2e/windows/WindowDriver.h"

#include <objidl.h>

#include <gdiplus.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/win/windows/WideText.h"
#include "tests/support/TempFolder.h"

namespace e2etest {

namespace fs = std::filesystem;

// done() is tried before the deadline is checked, so a condition that already holds returns true
// at once; otherwise it is polled every 50 ms.
bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Sleep(50);
    }
    return true;
}

std::wstring Wide(const std::string& utf8) {
    return WideFromUtf8(utf8);
}

std::string Utf8(const std::wstring& wide) {
    return Utf8FromWide(wide.c_str(), wide.size());
}

std::wstring Text(HWND w) {
    DWORD_PTR length = 0;
    // The length is asked for first so the buffer fits; each message gives up after 5 s, or at
    // once on a hung window.
    if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return L"<no answer>";
    // One extra character for the terminator; resizing to what was copied drops it and also
    // shrinks the text if the window's text got shorter between the two messages.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    text.resize(copied);
    return text;
}

std::wstring ClassOf(HWND w) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    return name;
}

RECT InParent(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    // Two points are the rectangle's corners, turned from screen coordinates into the parent's
    // client coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

POINT ClientOrigin(HWND w) {
    POINT p{0, 0};
    ClientToScreen(w, &p);
    return p;
}

POINT Centre(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

HWND TopWindowWhere(DWORD process, const std::function<bool(HWND)>& match) {
    struct Search {
        DWORD process;
        const std::function<bool(HWND)>* match;
        HWND found;
    } search{process, &match, nullptr};
    // The callback is a captureless lambda so it can serve as the enumeration's function pointer;
    // its state comes in through the LPARAM. Returning FALSE stops at the first match, and other
    // processes' and invisible windows are skipped before match is called.
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner != s->process || !IsWindowVisible(w) || !(*s->match)(w)) return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND TopWindow(DWORD process, const std::wstring& title) {
    return TopWindowWhere(process, [&](HWND w) { return Text(w) == title; });
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

std::vector<HWND> MessageBoxes(DWORD process) {
    std::vector<HWND> boxes;
    TopWindowWhere(process, [&](HWND w) {
        // "#32770" is the system dialog class that message boxes use; always answering false keeps
        // the enumeration going, so every box is collected and TopWindowWhere's result is ignored.
        if (ClassOf(w) == L"#32770") boxes.push_back(w);
        return false;
    });
    return boxes;
}

HWND MessageBoxOf(DWORD process, const std::wstring& caption) {
    for (HWND box : MessageBoxes(process))
        if (Text(box) == caption) return box;
    return nullptr;
}

std::wstring MessageBoxText(HWND box) {
    // The system's box says its text in the static control of id 0xFFFF.
    HWND text = GetDlgItem(box, 0xFFFF);
    return text ? Text(text) : std::wstring();
}

void AnswerMessageBox(HWND box, int button) {
    // Does nothing when the box has no button of that id.
    if (HWND b = GetDlgItem(box, button))
        SendMessageTimeoutW(b, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
}

void Send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Sleep(100);
}

INPUT Mouse(DWORD flags, POINT at) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        // The pixel's centre on the 0..65535 scale of the screen.
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        // For example, on a 1024-pixel-wide screen, x = 0 gives 1 * 65536 / 2048 = 32 and x = 1023
        // gives 65504.
        in.mi.dx = static_cast<LONG>((2LL * at.x + 1) * 65536 / (2LL * w));
        in.mi.dy = static_cast<LONG>((2LL * at.y + 1) * 65536 / (2LL * h));
    }
    return in;
}

void Click(POINT at) {
    Send({Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, at)});
    // The button events carry no coordinates, so the pointer is moved to the point first and the
    // click lands wherever it then is.
    Send({Mouse(MOUSEEVENTF_LEFTDOWN), Mouse(MOUSEEVENTF_LEFTUP)});
}

INPUT KeyInput(WORD key, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

void Press(WORD key, WORD held) {
    std::vector<INPUT> in;
    if (held) in.push_back(KeyInput(held, false));
    in.push_back(KeyInput(key, false));
    in.push_back(KeyInput(key, true));
    if (held) in.push_back(KeyInput(held, true));
    Send(in);
}

void SavePicture(HWND w, const std::string& name) {
    const char* folder = std::getenv("TRASSANT_WINDOW_PICTURES");
    if (!folder || !*folder) return;
    // GDI+ is started once per process on first use; if that start fails, every later call returns
    // here.
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    if (!started) return;
    Sleep(300); // what was just asked of the window is drawn
    RECT r{};
    GetWindowRect(w, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // The bitmap is taken out of the memory DC again before GDI+ reads it.
    SelectObject(memory, old);
    Gdiplus::GpBitmap* picture = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &picture) ==
        Gdiplus::Ok) {
        // The system's PNG encoder.
        const CLSID png = {
            0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
        // The folder is created on demand, and the file is named after `name` with ".png"
        // appended.
        fs::create_directories(testsupport::PathOf(folder));
        const std::wstring path = Wide(std::string(folder) + "\\" + name + ".png");
        Gdiplus::DllExports::GdipSaveImageToFile(picture, path.c_str(), &png, nullptr);
        Gdiplus::DllExports::GdipDisposeImage(picture);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

} // namespace e2etest
