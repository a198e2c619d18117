// Private to the window layer's Windows backend: the system's headers, texts at
// the system's boundary, colours, fonts, and the backend's side of a control.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

// A picture is a 32-bit bitmap with its alpha premultiplied, as AlphaBlend
// draws it.
struct TPicture::Data {
    HBITMAP bitmap = nullptr;
    int width = 0, height = 0;
    // The picture smoothed to the size it was last drawn at (a display of
    // another scale), made again when that size changes.
    HBITMAP scaled = nullptr;
    int scaledWidth = 0, scaledHeight = 0;
    ~Data();
};

namespace vcl {

// The system's wide texts are UTF-16, as the layer's own are: the units pass
// unchanged.
inline const wchar_t* Wide(const UnicodeString& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}
inline UnicodeString FromWide(const wchar_t* s, std::size_t length) {
    return UnicodeString(reinterpret_cast<const char16_t*>(s), length);
}
UnicodeString WindowText(HWND window);

// The system's own cursors and icons (their IDC_ and IDI_ names are narrow
// texts in a program built without UNICODE).
enum : int {
    ArrowCursor = 32512,
    WaitCursor = 32514,
    HandCursor = 32649,
    ErrorIcon = 32513,
    QuestionIcon = 32514,
    WarningIcon = 32515,
    InformationIcon = 32516
};
inline HCURSOR SystemCursor(int id) {
    return LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
}

// The forms are designed at 96 dots per inch. On a display of another scale
// the layer multiplies every designed length (places, sizes, fonts, the list's
// rows) by the window's DPI / 96, rounded as the system's MulDiv rounds, and
// gives the program its lengths back in designed units: the program's own
// numbers stay those of the design on every display.
constexpr int DesignDpi = 96;
inline int ToPixels(int design, int dpi) {
    return MulDiv(design, dpi, DesignDpi);
}
inline int ToDesign(int pixels, int dpi) {
    return MulDiv(pixels, DesignDpi, dpi);
}
// Rounded up: a text's extent in designed units, so that it never loses a
// pixel on the way back to the display.
inline int ToDesignCeil(int pixels, int dpi) {
    return pixels <= 0 ? ToDesign(pixels, dpi) : (pixels * DesignDpi + dpi - 1) / dpi;
}
// The DPI windows are made at (the primary display's), and that of a window
// as the system sees it (the system's where it knows no DPI per window).
int SystemDpi();
int WindowDpi(HWND window);
// The DPI the control is laid out at: its form's, or the system's before it
// is placed on one.
int DpiOf(const TControl* c);
// The system's metric (SM_CXICON ...) at the DPI.
int MetricForDpi(int index, int dpi);

COLORREF ToColorRef(TColor color);
// A brush of the colour, kept for the program's life (the system's own for a
// system colour): windows hand brushes back to the system while painting.
HBRUSH BrushOf(TColor color);
// A new font of the system at the DPI (the font's height is a designed one);
// the caller deletes it.
HFONT MakeFont(const TFont& font, int dpi);
// The size of the text in the font: its advance and the font's line height.
SIZE TextSize(HFONT font, const UnicodeString& text);

// The backend's side of a control: the window's subclass procedure routes the
// window's own messages here, and its parent routes here what it hears about
// the control (commands, notifications, owner drawing), as a control's
// reflected messages.
class ControlHost {
public:
    explicit ControlHost(TControl* c) : control(c) {}
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    TControl* const control;
    HFONT font = nullptr;
    // The DPI the font was made at.
    int fontDpi = 0;
    // A form's: the DPI its window is laid out at (0 for other controls).
    int dpi = 0;
    bool mouseInside = false;
    // Forms and panels fill their client area with their own colour; every
    // other control shows the colour of the nearest parent that does.
    bool paintsBackground = false;

    // The control's own messages, before the system's procedure; true when
    // handled (the result in `result`). It may call DefSubclassProc itself.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)> onMessage;
    // What the parent hears: a WM_COMMAND code, a WM_NOTIFY, a WM_DRAWITEM.
    std::function<void(UINT code)> onCommand;
    std::function<LRESULT(NMHDR*)> onNotify;
    std::function<void(const DRAWITEMSTRUCT&)> onDrawItem;
    // The height in pixels the window is given for the control's height in
    // pixels (a drop-down list is as high as its open list).
    std::function<int(int)> windowHeight;
    // After the control's font was applied to its window.
    std::function<void()> onFont;

    static ControlHost* Of(const TControl* c) { return c->host_.get(); }
    // Gives the control a new window of the system in place of the old one
    // (a picker's kind is a style the window is made with): same parent,
    // place, visibility, state and font.
    static void ReplaceWindow(TControl* c, HWND window);
    // Hooks the window up to the control: the subclass procedure and the
    // property that finds the control from the window.
    void Attach(HWND window);
    void Detach(HWND window);
    // The window went with its parent's: the control lives on without one.
    void WindowDestroyed(HWND window);
    void ApplyFont();
    // Makes the fonts of the control and of those inside it again where they
    // were made at another DPI than the one they are laid out at now.
    static void RefreshFonts(TControl* c);
};

// The control whose window this is (none for the system's own windows).
TControl* ControlOf(HWND window);
// The control of the window or of its nearest ancestor that has one (the
// focus may be in a window a control made inside its own).
TControl* OwningControl(HWND window);

// A hidden child window of the system's class, parked until the control gets
// a parent. Raises EOutOfResources when the system makes none.
HWND CreateControlWindow(const wchar_t* className, DWORD style, DWORD exStyle = 0);
// The layer's own window classes (forms, labels, group boxes, panels, pictures).
const wchar_t* FormClass();
const wchar_t* LabelClass();
const wchar_t* GroupBoxClass();
const wchar_t* PanelClass();
const wchar_t* ImageClass();

// The colour a control shows behind itself: that of the nearest parent that
// fills its own background.
TColor BackgroundBehind(const TControl* c);
// Runs the painting of a window for WM_PAINT, or into the given device for
// WM_PRINTCLIENT (pictures of windows are printed).
void Paint(HWND window, UINT message, WPARAM wParam,
           const std::function<void(HDC, const RECT&)>& draw);

// The main thread's calls (MainThread.cpp): the application object starts
// taking them on the thread that makes it, and ends when it goes.
void StartMainThreadCalls();
void EndMainThreadCalls();
// Wakes the main thread's message loop with a message that does nothing.
void WakeMessageLoop();
// How many calls were posted so far; whether the message is that of a call
// posted after the first `posted` of them.
std::uint64_t CallsPosted();
bool IsLaterCall(const MSG& msg, std::uint64_t posted);

// The message loop's handling of one message: the keys the forms take (Tab,
// Enter, Esc) first, then the system's translation and dispatch.
void DispatchOne(MSG& msg);
// Runs the queued messages (not waiting); false when the program was told to quit.
bool PumpWaiting();

// Where a vehicle item's check box is drawn and clicked, within its row, at
// the list's DPI.
RECT CheckBoxRect(const RECT& item, int dpi);
// A check list item's list box item data: whether it is a header, whether it
// is ticked (a header keeps its tick for when it is an item again).
constexpr LRESULT ItemHeaderFlag = 1, ItemCheckedFlag = 2;

// The icon of one size, made from the icon's picture of that size (or the
// nearest); the caller destroys it.
HICON IconOf(const TIcon& icon, int size);
// The picture at the size given, smoothed (never a blocky enlargement); kept
// by the picture. Null when it cannot be made.
HBITMAP ScaledPicture(const TPicture& picture, int width, int height);

// Wine's picker falls short of Windows' in three ways (no part selected when
// it takes the focus, Left from the first part selects none, Alt+Down, F4 and
// Esc do nothing): it is told apart only to make up for those (ComCtrls.cpp).
bool RunsOnWine();

} // namespace vcl
