// Controls over windows of the system: each control's window is subclassed, so
// its own messages and those its parent hears about it come to the control.
#include "platform/vcl/Controls.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/vcl/Backend.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/windows/Accessible.h"
#include "platform/vcl/windows/Win32.h"

namespace vcl {

namespace {

const wchar_t ControlProperty[] = L"Trassant.Control";

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR data);

const wchar_t* RegisterOwn(const wchar_t* name, UINT style, HBRUSH background) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = SystemCursor(ArrowCursor);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw EOutOfResources(std::string_view("Не удалось зарегистрировать класс окна."));
    return name;
}

// What a parent hears about a child goes to the child's control: its commands,
// notifications, owner drawing and colours.
bool RouteFromChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// What the mouse and the cursor do the same way for every control.
bool CommonMessage(ControlHost* host, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                   LRESULT& result) {
    TControl* c = host->control;
    if (RouteFromChild(message, wParam, lParam, result)) return true;
    switch (message) {
    case WM_GETOBJECT:
        // Assistive technology asks what the control is.
        return AnswerGetObject(c, window, wParam, lParam, result);
    case WM_SETCURSOR:
        // The busy cursor is over every window of the program; otherwise the
        // control under the mouse shows its own.
        if (Screen && Screen->Cursor() == crHourGlass) {
            SetCursor(SystemCursor(WaitCursor));
            result = TRUE;
            return true;
        }
        if (reinterpret_cast<HWND>(wParam) == window && LOWORD(lParam) == HTCLIENT &&
            c->Cursor() == crHandPoint) {
            SetCursor(SystemCursor(HandCursor));
            result = TRUE;
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool RouteFromChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_COMMAND:
        if (lParam != 0)
            if (TControl* child = ControlOf(reinterpret_cast<HWND>(lParam)))
                if (ControlHost* h = ControlHost::Of(child); h->onCommand) {
                    h->onCommand(HIWORD(wParam));
                    result = 0;
                    return true;
                }
        return false;
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<NMHDR*>(lParam);
        if (TControl* child = ControlOf(n->hwndFrom))
            if (ControlHost* h = ControlHost::Of(child); h->onNotify) {
                result = h->onNotify(reinterpret_cast<NMHDR*>(lParam));
                return true;
            }
        return false;
    }
    case WM_DRAWITEM: {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (TControl* child = ControlOf(d->hwndItem))
            if (ControlHost* h = ControlHost::Of(child); h->onDrawItem) {
                h->onDrawItem(*d);
                result = TRUE;
                return true;
            }
        return false;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // Check boxes and radio buttons: their font's colour on the colour
        // behind them.
        TControl* child = ControlOf(reinterpret_cast<HWND>(lParam));
        if (!child) return false;
        const auto dc = reinterpret_cast<HDC>(wParam);
        const TColor back = BackgroundBehind(child);
        SetTextColor(dc, ToColorRef(child->Font().Color()));
        SetBkColor(dc, ToColorRef(back));
        result = reinterpret_cast<LRESULT>(BrushOf(back));
        return true;
    }
    default:
        return false;
    }
}

// Controls are made before they have a parent: their windows wait in this
// hidden one, which is never shown. The system's list boxes, combo boxes and
// pickers keep telling the window they were made in, whatever their parent is
// later: it hands all of that on to the controls.
LRESULT CALLBACK ParkingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (RouteFromChild(message, wParam, lParam, result)) return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND ParkingWindow() {
    static HWND parking = nullptr;
    if (parking && IsWindow(parking)) return parking;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParkingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TrassantParking";
    RegisterClassExW(&wc);
    parking = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0,
                              nullptr, nullptr, wc.hInstance, nullptr);
    return parking;
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR data) {
    auto* host = reinterpret_cast<ControlHost*>(data);
    TControl* c = host->control;
    if (message == WM_NCDESTROY) {
        host->WindowDestroyed(window);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (host->onMessage && host->onMessage(window, message, wParam, lParam, result)) return result;
    if (CommonMessage(host, window, message, wParam, lParam, result)) return result;
    switch (message) {
    case WM_MOUSEMOVE:
        if (!host->mouseInside) {
            host->mouseInside = true;
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
            c->MouseEnter();
        }
        break;
    case WM_MOUSELEAVE:
        if (host->mouseInside) {
            host->mouseInside = false;
            c->MouseLeave();
        }
        return 0;
    case WM_LBUTTONUP:
        if (c->ClicksOnMouseUp()) {
            RECT r;
            GetClientRect(window, &r);
            const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            result = DefSubclassProc(window, message, wParam, lParam);
            // The handler may free the control: nothing of it after this.
            if (PtInRect(&r, p)) c->Click();
            return result;
        }
        break;
    case WM_SIZE:
        if (auto* w = dynamic_cast<TWinControl*>(c); w && wParam != SIZE_MINIMIZED) {
            result = DefSubclassProc(window, message, wParam, lParam);
            w->AlignControls();
            return result;
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

ControlHost::~ControlHost() {
    if (font) DeleteObject(font);
}

void ControlHost::Attach(HWND window) {
    SetPropW(window, ControlProperty, control);
    SetWindowSubclass(window, ControlProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

void ControlHost::Detach(HWND window) {
    RemoveWindowSubclass(window, ControlProc, 0);
    RemovePropW(window, ControlProperty);
}

void ControlHost::WindowDestroyed(HWND window) {
    Detach(window);
    if (control->window_ == window) control->window_ = nullptr;
}

void ControlHost::ApplyFont() {
    HWND w = control->Handle();
    HFONT old = font;
    fontDpi = DpiOf(control);
    font = MakeFont(control->Font(), fontDpi);
    if (w) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (old) DeleteObject(old);
    if (onFont) onFont();
}

void ControlHost::RefreshFonts(TControl* c) {
    ControlHost* host = Of(c);
    if (host->fontDpi != DpiOf(c)) {
        host->ApplyFont();
        // A label sizes itself to its text in the new font.
        c->FontChanged();
    }
    if (auto* w = dynamic_cast<TWinControl*>(c))
        for (int i = 0; i < w->ControlCount(); ++i)
            RefreshFonts(w->Controls(i));
}

void ControlHost::ReplaceWindow(TControl* c, HWND window) {
    ControlHost* host = Of(c);
    HWND old = c->window_;
    if (!old) {
        host->Attach(window);
        c->window_ = window;
        return;
    }
    RECT r;
    GetWindowRect(old, &r);
    HWND parent = GetAncestor(old, GA_PARENT);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    const bool focused = GetFocus() == old;
    SetParent(window, parent);
    SetWindowPos(window, old, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
    SetWindowLongPtrW(window, GWLP_ID, GetWindowLongPtrW(old, GWLP_ID));
    EnableWindow(window, IsWindowEnabled(old));
    host->Detach(old);
    host->Attach(window);
    c->window_ = window;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(host->font), FALSE);
    if (GetWindowLongW(old, GWL_STYLE) & WS_VISIBLE) ShowWindow(window, SW_SHOWNA);
    DestroyWindow(old);
    if (focused) SetFocus(window);
}

TControl* ControlOf(HWND window) {
    return window ? static_cast<TControl*>(GetPropW(window, ControlProperty)) : nullptr;
}

TControl* OwningControl(HWND window) {
    for (HWND w = window; w; w = GetAncestor(w, GA_PARENT))
        if (TControl* c = ControlOf(w)) return c;
    return nullptr;
}

HWND CreateControlWindow(const wchar_t* className, DWORD style, DWORD exStyle) {
    HWND w = CreateWindowExW(exStyle, className, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0,
                             0, ParkingWindow(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!w) throw EOutOfResources(std::string_view("Не удалось создать окно элемента управления."));
    return w;
}

const wchar_t* FormClass() {
    static const wchar_t* name =
        RegisterOwn(L"TrassantForm", CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    return name;
}
const wchar_t* LabelClass() {
    static const wchar_t* name = RegisterOwn(L"TrassantLabel", CS_HREDRAW | CS_VREDRAW, nullptr);
    return name;
}
const wchar_t* GroupBoxClass() {
    static const wchar_t* name = RegisterOwn(L"TrassantGroupBox", CS_HREDRAW | CS_VREDRAW, nullptr);
    return name;
}
const wchar_t* PanelClass() {
    static const wchar_t* name = RegisterOwn(L"TrassantPanel", CS_HREDRAW | CS_VREDRAW, nullptr);
    return name;
}
const wchar_t* ImageClass() {
    static const wchar_t* name = RegisterOwn(L"TrassantImage", 0, nullptr);
    return name;
}

UnicodeString WindowText(HWND window) {
    if (!window) return {};
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    return FromWide(text.data(), static_cast<std::size_t>(std::max(got, 0)));
}

COLORREF ToColorRef(TColor color) {
    const auto c = static_cast<std::uint32_t>(color);
    if ((c & 0xFF000000u) == 0xFF000000u) return GetSysColor(static_cast<int>(c & 0xFF));
    if (color == clDefault) return GetSysColor(COLOR_BTNFACE);
    return c & 0xFFFFFFu;
}

HBRUSH BrushOf(TColor color) {
    const auto c = static_cast<std::uint32_t>(color);
    if ((c & 0xFF000000u) == 0xFF000000u) return GetSysColorBrush(static_cast<int>(c & 0xFF));
    static std::map<COLORREF, HBRUSH> brushes;
    const COLORREF rgb = ToColorRef(color);
    HBRUSH& b = brushes[rgb];
    if (!b) b = CreateSolidBrush(rgb);
    return b;
}

namespace {

// Asked of the system where it has them (Windows 10 1607 and later, Wine);
// older systems know one DPI for all windows.
template <class F> F SystemFunction(const char* name) {
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

} // namespace

int SystemDpi() {
    static const int dpi = [] {
        if (auto forSystem = SystemFunction<UINT(WINAPI*)()>("GetDpiForSystem"))
            if (const UINT d = forSystem()) return static_cast<int>(d);
        HDC dc = GetDC(nullptr);
        const int d = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
        if (dc) ReleaseDC(nullptr, dc);
        return d > 0 ? d : DesignDpi;
    }();
    return dpi;
}

int WindowDpi(HWND window) {
    static const auto forWindow = SystemFunction<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    if (forWindow && window)
        if (const UINT d = forWindow(window)) return static_cast<int>(d);
    return SystemDpi();
}

int DpiOf(const TControl* c) {
    const TControl* root = c;
    while (root->Parent())
        root = root->Parent();
    const int dpi = ControlHost::Of(root)->dpi;
    return dpi > 0 ? dpi : SystemDpi();
}

int MetricForDpi(int index, int dpi) {
    static const auto forDpi = SystemFunction<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
    if (forDpi) return forDpi(index, static_cast<UINT>(dpi));
    return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}

HFONT MakeFont(const TFont& font, int dpi) {
    LOGFONTW lf{};
    // Made at the display's DPI from the designed height, as sharp as at 96.
    lf.lfHeight = ToPixels(font.Height(), dpi);
    lf.lfWeight = (font.Style() & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (font.Style() & fsItalic) ? TRUE : FALSE;
    lf.lfUnderline = (font.Style() & fsUnderline) ? TRUE : FALSE;
    lf.lfStrikeOut = (font.Style() & fsStrikeOut) ? TRUE : FALSE;
    // The system's choice of script: where the named face is missing, its
    // font mapper takes one that has the user's letters.
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const UnicodeString& name = font.Name();
    const std::size_t n = std::min<std::size_t>(name.size(), LF_FACESIZE - 1);
    std::copy_n(Wide(name), n, lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

SIZE TextSize(HFONT font, const UnicodeString& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, Wide(text), static_cast<int>(text.size()), &size);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    size.cy = tm.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

TColor BackgroundBehind(const TControl* c) {
    for (const TControl* p = c->Parent(); p; p = p->Parent())
        if (ControlHost::Of(p)->paintsBackground) return p->Color();
    return clBtnFace;
}

void Paint(HWND window, UINT message, WPARAM wParam,
           const std::function<void(HDC, const RECT&)>& draw) {
    RECT r;
    GetClientRect(window, &r);
    if (message == WM_PRINTCLIENT) {
        draw(reinterpret_cast<HDC>(wParam), r);
        return;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    draw(dc, r);
    EndPaint(window, &ps);
}

RECT CheckBoxRect(const RECT& item, int dpi) {
    // The system's check box is 13 pixels square at 96 DPI; it sits 2 pixels
    // in, in the middle of the row's height.
    const int side = ToPixels(13, dpi), inset = ToPixels(2, dpi);
    const int top = item.top + (item.bottom - item.top - side) / 2;
    return RECT{item.left + inset, top, item.left + inset + side, top + side};
}

void SetNativeParent(HWND window, HWND parent) {
    if (!parent) {
        ShowWindow(window, SW_HIDE);
        ::SetParent(window, ParkingWindow());
        return;
    }
    ::SetParent(window, parent);
}

void FitToDisplay(TControl* control) {
    // A form on a display of another scale than the one the control was made
    // at: its fonts are made again for it.
    ControlHost::RefreshFonts(control);
}

void ShowPlaced(HWND window, bool visible) {
    ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

bool RunsOnWine() {
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

} // namespace vcl

TControl::TControl(TComponent* owner, HWND window)
    : TComponent(owner), window_(window), host_(std::make_unique<vcl::ControlHost>(this)) {
    host_->Attach(window_);
    font_.OnChange = [this] {
        if (!applyingParentFont_) parentFont_ = false;
        host_->ApplyFont();
        if (auto* w = dynamic_cast<TWinControl*>(this))
            for (TControl* c : w->controls_)
                if (c->parentFont_) c->InheritFont(font_);
        FontChanged();
    };
    host_->ApplyFont();
}

TControl::~TControl() {
    LeaveParent();
    HWND w = window_;
    window_ = nullptr;
    if (w) {
        // No message reaches the control any more, from its window or its parent.
        host_->Detach(w);
        DestroyWindow(w);
    }
    host_.reset(); // the font after the window that used it
}

namespace {
RECT BoundsInParent(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(HWND_DESKTOP, GetAncestor(w, GA_PARENT), reinterpret_cast<POINT*>(&r), 2);
    return r;
}
bool IsTopLevel(HWND w) {
    return !(GetWindowLongW(w, GWL_STYLE) & WS_CHILD);
}
} // namespace

// A child's place and size are designed lengths; a window's place on the
// screen is the system's own (in pixels, as the user moved it).
int TControl::Left() const {
    if (!window_) return rule_.left;
    const int x = BoundsInParent(window_).left;
    return IsTopLevel(window_) ? x : vcl::ToDesign(x, vcl::DpiOf(this));
}
int TControl::Top() const {
    if (!window_) return rule_.top;
    const int y = BoundsInParent(window_).top;
    return IsTopLevel(window_) ? y : vcl::ToDesign(y, vcl::DpiOf(this));
}
int TControl::Width() const {
    if (!window_) return rule_.width;
    RECT r;
    GetWindowRect(window_, &r);
    return vcl::ToDesign(r.right - r.left, vcl::DpiOf(this));
}
int TControl::Height() const {
    if (!window_) return rule_.height;
    RECT r;
    GetWindowRect(window_, &r);
    return vcl::ToDesign(r.bottom - r.top, vcl::DpiOf(this));
}

void TControl::PlaceWidget(int left, int top, int width, int height) {
    const int dpi = vcl::DpiOf(this);
    const int h = vcl::ToPixels(height, dpi);
    SetWindowPos(window_, nullptr, vcl::ToPixels(left, dpi), vcl::ToPixels(top, dpi),
                 vcl::ToPixels(width, dpi), host_->windowHeight ? host_->windowHeight(h) : h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (window_) EnableWindow(window_, enabled);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    if (!window_) return;
    const bool topLevel = !(GetWindowLongW(window_, GWL_STYLE) & WS_CHILD);
    ShowWindow(window_, !visible ? SW_HIDE : topLevel ? SW_SHOW : SW_SHOWNA);
}

void TControl::SetParentFont(bool parentFont) {
    if (parentFont == parentFont_) return;
    parentFont_ = parentFont;
    if (!parentFont) return;
    if (parent_) InheritFont(parent_->font_);
}

void TControl::SetColor(TColor color) {
    color_ = color;
    if (window_)
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TControl::SetCursor(TCursor cursor) {
    cursor_ = cursor;
}

TWinControl::TWinControl(TComponent* owner, HWND window) : TControl(owner, window) {}

void TWinControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    if (!Handle()) return;
    LONG style = GetWindowLongW(Handle(), GWL_STYLE);
    style = tabStop ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    SetWindowLongW(Handle(), GWL_STYLE, style);
}

int TWinControl::ClientWidth() const {
    RECT r{};
    if (Handle()) GetClientRect(Handle(), &r);
    return vcl::ToDesign(r.right, vcl::DpiOf(this));
}
int TWinControl::ClientHeight() const {
    RECT r{};
    if (Handle()) GetClientRect(Handle(), &r);
    return vcl::ToDesign(r.bottom, vcl::DpiOf(this));
}

void TWinControl::SetFocus() {
    if (Handle()) ::SetFocus(Handle());
}

bool TWinControl::Focused() const {
    // The focus may be in one of the control's own inner windows (a combo
    // box's edit); a control placed inside this one is focused itself, not
    // its parent.
    HWND focus = GetFocus();
    return Handle() && focus && vcl::OwningControl(focus) == this;
}

void TWinControl::UpdateTabChain() {
    // Nothing to hand the system: Tab is the message loop's own work, and it
    // reads the chain from the controls each time (see Forms.cpp).
}
