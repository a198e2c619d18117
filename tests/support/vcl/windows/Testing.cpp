// Input and inspection for the tests of forms on Windows: mouse and key
// messages posted to the controls' windows (they pass the message loop as the
// system's input does), pictures printed by the windows themselves, and the
// system's message boxes read and answered through their windows.
#include "tests/support/vcl/Testing.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <objidl.h>

#include <gdiplus.h>

#include "platform/vcl/Backend.h"
#include "platform/vcl/windows/Win32.h"
#include "tests/support/vcl/windows/MemoryBitmap.h"

namespace vcltest {

namespace {

bool PumpUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        ProcessEvents();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

LPARAM At(POINT p) {
    return MAKELPARAM(p.x, p.y);
}

void PostClick(HWND w, POINT p, Button button) {
    UINT down = WM_LBUTTONDOWN, up = WM_LBUTTONUP;
    WPARAM held = MK_LBUTTON;
    if (button == Button::Right) {
        down = WM_RBUTTONDOWN;
        up = WM_RBUTTONUP;
        held = MK_RBUTTON;
    } else if (button == Button::Middle) {
        down = WM_MBUTTONDOWN;
        up = WM_MBUTTONUP;
        held = MK_MBUTTON;
    }
    PostMessageW(w, down, held, At(p));
    PostMessageW(w, up, 0, At(p));
    ProcessEvents();
}

RECT ItemRect(TCheckListBox* list, int index) {
    RECT r{};
    SendMessageW(list->Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&r));
    return r;
}

POINT ItemPoint(TCheckListBox* list, int index, bool checkBox) {
    const RECT r = ItemRect(list, index);
    if (checkBox) {
        const RECT box = vcl::CheckBoxRect(r, vcl::DpiOf(list));
        return POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    }
    return POINT{r.right - 4 > r.left ? (r.left + r.right) / 2 : r.left + 1,
                 (r.top + r.bottom) / 2};
}

struct Stroke {
    UINT message;
    UINT key;
    bool shift;
};

Stroke StrokeOf(Key key) {
    switch (key) {
    case Key::Up:
        return {WM_KEYDOWN, VK_UP, false};
    case Key::Down:
        return {WM_KEYDOWN, VK_DOWN, false};
    case Key::Left:
        return {WM_KEYDOWN, VK_LEFT, false};
    case Key::Right:
        return {WM_KEYDOWN, VK_RIGHT, false};
    case Key::Home:
        return {WM_KEYDOWN, VK_HOME, false};
    case Key::End:
        return {WM_KEYDOWN, VK_END, false};
    case Key::PageDown:
        return {WM_KEYDOWN, VK_NEXT, false};
    case Key::Space:
        return {WM_KEYDOWN, VK_SPACE, false};
    case Key::Return:
        return {WM_KEYDOWN, VK_RETURN, false};
    case Key::Escape:
        return {WM_KEYDOWN, VK_ESCAPE, false};
    case Key::Tab:
        return {WM_KEYDOWN, VK_TAB, false};
    case Key::ShiftTab:
        return {WM_KEYDOWN, VK_TAB, true};
    case Key::AltDown:
        return {WM_SYSKEYDOWN, VK_DOWN, false};
    }
    return {WM_KEYDOWN, 0, false};
}

// A key as the keyboard gives it: down (translated into its character by the
// loop) and up; Shift is held in the thread's key state meanwhile.
void Press(HWND w, Key key) {
    const Stroke s = StrokeOf(key);
    BYTE state[256];
    GetKeyboardState(state);
    const BYTE shift = state[VK_SHIFT];
    if (s.shift) {
        state[VK_SHIFT] = 0x80;
        SetKeyboardState(state);
    }
    const UINT scan = MapVirtualKeyW(s.key, MAPVK_VK_TO_VSC);
    const LPARAM alt = s.message == WM_SYSKEYDOWN ? (1 << 29) : 0;
    PostMessageW(w, s.message, s.key, 1 | (static_cast<LPARAM>(scan) << 16) | alt);
    PostMessageW(w, s.message == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP, s.key,
                 1 | (static_cast<LPARAM>(scan) << 16) | alt | (1 << 30) | (1u << 31));
    ProcessEvents();
    if (s.shift) {
        GetKeyboardState(state);
        state[VK_SHIFT] = shift;
        SetKeyboardState(state);
    }
}

std::string Utf8(const UnicodeString& s) {
    return ToUtf8(s);
}

// One window's drawing of itself (its frame, or its client area) into memory
// of its own at (0, 0): the system's controls clip their drawing to their
// client area in the device's terms, which an offset origin would move.
void PrintPart(HWND w, HDC target, POINT at, SIZE size, UINT what) {
    if (size.cx <= 0 || size.cy <= 0) return;
    const MemoryBitmap part(size.cx, size.cy);
    if (what & PRF_NONCLIENT) // what the frame does not draw stays as it was
        BitBlt(part.Dc(), 0, 0, size.cx, size.cy, target, at.x, at.y, SRCCOPY);
    SendMessageW(w, WM_PRINT, reinterpret_cast<WPARAM>(part.Dc()), what);
    GdiFlush();
    BitBlt(target, at.x, at.y, size.cx, size.cy, part.Dc(), 0, 0, SRCCOPY);
}

// Each window of the tree draws itself into the picture at its place: its
// frame, its client area, then its children from the bottom of their order
// up (the system's PrintWindow leaves the children out under Wine). The
// target's clipping keeps a child within its parent's client area.
void PrintTree(HWND w, HDC target, POINT at, bool frame) {
    RECT window, client{};
    GetWindowRect(w, &window);
    GetClientRect(w, &client);
    MapWindowPoints(w, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    const POINT inside{at.x + client.left - window.left, at.y + client.top - window.top};
    if (frame)
        PrintPart(w, target, at, SIZE{window.right - window.left, window.bottom - window.top},
                  PRF_NONCLIENT);
    PrintPart(w, target, inside, SIZE{client.right - client.left, client.bottom - client.top},
              PRF_CLIENT | PRF_ERASEBKGND);
    HWND first = GetWindow(w, GW_CHILD);
    for (HWND c = first ? GetWindow(first, GW_HWNDLAST) : nullptr; c;
         c = GetWindow(c, GW_HWNDPREV)) {
        if (!IsWindowVisible(c)) continue;
        RECT r;
        GetWindowRect(c, &r);
        const int saved = SaveDC(target);
        IntersectClipRect(target, inside.x, inside.y, inside.x + client.right - client.left,
                          inside.y + client.bottom - client.top);
        PrintTree(c, target, POINT{inside.x + r.left - client.left, inside.y + r.top - client.top},
                  true);
        RestoreDC(target, saved);
    }
}

// A picture of the window (its client area, or all of it with its frame),
// drawn by its windows themselves into memory: it needs no screen (the tests'
// Wine draws on none).
SIZE ExtentOf(HWND w, bool withFrame) {
    RECT r;
    if (withFrame)
        GetWindowRect(w, &r);
    else
        GetClientRect(w, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

struct Picture : MemoryBitmap {
    explicit Picture(HWND w, bool withFrame = false)
        : MemoryBitmap(ExtentOf(w, withFrame).cx, ExtentOf(w, withFrame).cy) {
        if (withFrame) {
            PrintTree(w, Dc(), POINT{0, 0}, true);
        } else {
            RECT window;
            GetWindowRect(w, &window);
            POINT origin{0, 0};
            ClientToScreen(w, &origin);
            PrintTree(w, Dc(), POINT{window.left - origin.x, window.top - origin.y}, false);
        }
        GdiFlush();
    }
};

HFONT FontOf(TControl* control) {
    return reinterpret_cast<HFONT>(SendMessageW(control->Handle(), WM_GETFONT, 0, 0));
}

} // namespace

void ProcessEvents() {
    if (Application)
        Application->ProcessMessages();
    else
        vcl::PumpWaiting();
}

bool ShowAndWait(TForm* form) {
    form->Show();
    return PumpUntil([form] { return IsWindowVisible(form->Handle()) != FALSE; }, 5000);
}

void ClickItem(TCheckListBox* list, int index, Button button) {
    PostClick(list->Handle(), ItemPoint(list, index, false), button);
}

void ClickItemCheckBox(TCheckListBox* list, int index) {
    PostClick(list->Handle(), ItemPoint(list, index, true), Button::Left);
}

void DoubleClickItem(TCheckListBox* list, int index) {
    const POINT p = ItemPoint(list, index, false);
    HWND w = list->Handle();
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, At(p));
    PostMessageW(w, WM_LBUTTONUP, 0, At(p));
    PostMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, At(p));
    PostMessageW(w, WM_LBUTTONUP, 0, At(p));
    ProcessEvents();
}

void ClickControl(TControl* control) {
    RECT r;
    GetClientRect(control->Handle(), &r);
    PostClick(control->Handle(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
              Button::Left);
}

void PressKey(TWinControl* control, Key key) {
    Press(control->Handle(), key);
}

bool WaitUntilActive(TForm* form) {
    return PumpUntil([form] { return GetActiveWindow() == form->Handle(); }, 5000);
}

bool PressKeyOnFocus(Key key) {
    HWND focus = GetFocus();
    if (!focus) return false;
    Press(focus, key);
    return true;
}

void HoverControl(TControl* control, bool inside) {
    // The mouse itself is moved, in or out, since the system tells a window
    // the mouse left it by where the mouse is.
    HWND w = control->Handle();
    RECT r;
    GetWindowRect(w, &r);
    if (inside) {
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        POINT p{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
        PostMessageW(w, WM_MOUSEMOVE, 0, At(p));
        ProcessEvents();
        return;
    }
    SetCursorPos(r.right + 20, r.bottom + 20);
    vcl::ControlHost* host = vcl::ControlHost::Of(control);
    // The leave comes with the mouse's next move, or at once where the system
    // watches the mouse from a timer.
    if (!PumpUntil([host] { return !host->mouseInside; }, 500))
        PostMessageW(w, WM_MOUSELEAVE, 0, 0);
    ProcessEvents();
}

bool PopupShown() {
    bool shown = false;
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            if (process != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            if (lstrcmpiW(name, MONTHCAL_CLASSW) == 0 || lstrcmpiW(name, L"ComboLBox") == 0) {
                *reinterpret_cast<bool*>(data) = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

void ResizeClient(TForm* form, int width, int height) {
    // Designed lengths, as the user's drag gives them at the display's scale.
    const int dpi = vcl::DpiOf(form);
    RECT r{0, 0, vcl::ToPixels(width, dpi), vcl::ToPixels(height, dpi)};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(form->Handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(form->Handle(), GWL_EXSTYLE)));
    SetWindowPos(form->Handle(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ProcessEvents();
}

void ResizeFromOutside(TForm* form, int clientWidth, int clientHeight) {
    // Another program's SetWindowPos goes the same way as the user's drag:
    // through the window's own limits.
    ResizeClient(form, clientWidth, clientHeight);
}

bool SaveWindowPicture(TForm* form, const std::string& fileName) {
    const Picture picture(form->Handle(), true);
    std::uint32_t* const pixels = picture.Pixels();
    if (!pixels) return false;
    // Printed windows leave the alpha bytes as they were: opaque for the file.
    for (int i = 0; i < picture.Width() * picture.Height(); ++i)
        pixels[i] |= 0xFF000000u;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(FromUtf8(fileName)).parent_path(),
                                        ignored);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    bool saved = false;
    {
        Gdiplus::GpBitmap* bitmap = nullptr;
        Gdiplus::DllExports::GdipCreateBitmapFromScan0(picture.Width(), picture.Height(),
                                                       picture.Width() * 4, PixelFormat32bppARGB,
                                                       reinterpret_cast<BYTE*>(pixels), &bitmap);
        // The PNG encoder's class id.
        const CLSID png{
            0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
        if (bitmap) {
            const UnicodeString name = FromUtf8(fileName);
            saved = Gdiplus::DllExports::GdipSaveImageToFile(bitmap, vcl::Wide(name), &png,
                                                             nullptr) == Gdiplus::Ok;
            Gdiplus::DllExports::GdipDisposeImage(bitmap);
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return saved;
}

bool DrawsCyrillic(TControl* control) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(control));
    const wchar_t letters[] = L"ТрассантЖщЫ";
    WORD glyphs[16] = {};
    const int n = static_cast<int>(std::size(letters)) - 1;
    GetGlyphIndicesW(dc, letters, n, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return std::none_of(glyphs, glyphs + n, [](WORD g) { return g == 0xFFFF; });
}

std::string FontFamily(TControl* control) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(control));
    wchar_t face[LF_FACESIZE] = {};
    const int n = GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return Utf8(vcl::FromWide(face, n > 0 ? static_cast<std::size_t>(n - 1) : 0));
}

unsigned ItemBackground(TCheckListBox* list, int index) {
    const Picture picture(list->Handle());
    const RECT r = ItemRect(list, index);
    const unsigned bgr = picture.At(r.right - 3, (r.top + r.bottom) / 2);
    // The picture's pixels are 0xRRGGBB already (a DIB's byte order).
    return bgr;
}

bool ShowAndActivate(TForm* form) {
    if (!ShowAndWait(form)) return false;
    SetForegroundWindow(form->Handle());
    SetActiveWindow(form->Handle());
    return WaitUntilActive(form);
}

namespace {

struct Answering {
    std::function<bool(const std::string&, int)> press;
    ShownBox* seen;
    std::chrono::steady_clock::time_point deadline;
    std::function<void()> whileShown;
};
std::map<UINT_PTR, Answering> answering;
// Boxes already answered, which may still be on screen for a moment.
std::set<HWND> answered;

HWND FindBox() {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            wchar_t name[16] = {};
            GetClassNameW(w, name, 16);
            if (process == GetCurrentProcessId() && IsWindowVisible(w) &&
                lstrcmpW(name, L"#32770") == 0 && !answered.count(w)) {
                reinterpret_cast<Search*>(data)->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What the box shows its user: title, text, icon, buttons (left to right,
// without their mnemonic marks) and the default button.
void ReadBox(HWND box, ShownBox* seen, std::vector<std::pair<std::string, HWND>>& buttons) {
    seen->shown = true;
    seen->title = Utf8(vcl::WindowText(box));
    seen->text = Utf8(vcl::WindowText(GetDlgItem(box, 0xFFFF)));
    seen->icon = "none";
    seen->hasOwner = GetWindow(box, GW_OWNER) != nullptr;
    std::vector<std::pair<LONG, HWND>> found;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        GetClassNameW(c, name, 16);
        if (!IsWindowVisible(c)) continue;
        if (lstrcmpiW(name, L"Button") == 0) {
            RECT r;
            GetWindowRect(c, &r);
            found.emplace_back(r.left, c);
        } else if (lstrcmpiW(name, L"Static") == 0 &&
                   (GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            const auto icon = reinterpret_cast<HICON>(SendMessageW(c, STM_GETICON, 0, 0));
            const struct {
                LPCWSTR id;
                const char* name;
            } icons[] = {{MAKEINTRESOURCEW(vcl::ErrorIcon), "error"},
                         {MAKEINTRESOURCEW(vcl::QuestionIcon), "question"},
                         {MAKEINTRESOURCEW(vcl::WarningIcon), "warning"},
                         {MAKEINTRESOURCEW(vcl::InformationIcon), "information"}};
            for (const auto& i : icons)
                if (icon && icon == LoadIconW(nullptr, i.id)) seen->icon = i.name;
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // The default button is the one drawn as such (the box's own default
    // id is not always moved to it).
    for (const auto& [left, b] : found) {
        UnicodeString text = vcl::WindowText(b);
        text.erase(std::remove(text.begin(), text.end(), u'&'), text.end());
        seen->buttons.push_back(Utf8(text));
        seen->buttonIds.push_back(GetDlgCtrlID(b));
        buttons.emplace_back(Utf8(text), b);
        if ((GetWindowLongW(b, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            seen->defaultButton = Utf8(text);
            seen->defaultId = GetDlgCtrlID(b);
        }
    }
}

void CALLBACK AnswerTick(HWND, UINT, UINT_PTR timer, DWORD) {
    auto it = answering.find(timer);
    if (it == answering.end()) return;
    HWND box = FindBox();
    if (!box && std::chrono::steady_clock::now() < it->second.deadline) return;
    KillTimer(nullptr, timer);
    Answering a = std::move(it->second);
    answering.erase(it);
    if (!box) return;
    answered.insert(box);
    std::vector<std::pair<std::string, HWND>> buttons;
    ReadBox(box, a.seen, buttons);
    if (a.whileShown) a.whileShown();
    HWND target = nullptr;
    for (const auto& [text, b] : buttons)
        if (a.press(text, GetDlgCtrlID(b))) target = b;
    if (target)
        PostMessageW(target, BM_CLICK, 0, 0);
    else
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
}

} // namespace

void AnswerNextBoxWhere(std::function<bool(const std::string&, int)> press, ShownBox* seen,
                        int timeoutMs, std::function<void()> whileShown) {
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, AnswerTick);
    answering[timer] =
        Answering{std::move(press), seen,
                  std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                  std::move(whileShown)};
}

std::string PictureBytes(const UnicodeString& name) {
    // As the pictures load them (Graphics.cpp): ":/folder/name" is an RCDATA
    // resource of the program named without the ":/".
    if (name.rfind(u":/", 0) == 0) {
        HRSRC found = FindResourceW(nullptr, vcl::Wide(name.substr(2)), MAKEINTRESOURCEW(10));
        HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
        const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        return bytes ? std::string(bytes, SizeofResource(nullptr, found)) : std::string();
    }
    std::ifstream in(std::filesystem::path(vcl::Wide(name)), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool BoxTextsAreTheLayers() {
    return false;
}

unsigned SystemColor(TControl*, TColor color) {
    const COLORREF c = vcl::ToColorRef(color);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

void WhenLoopRuns(std::function<void()> call) {
    vcl::PostToMainThread(std::move(call));
}

} // namespace vcltest
