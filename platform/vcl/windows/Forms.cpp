// Forms, the application object and the message loop over the system's windows.
#include "platform/vcl/Forms.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/vcl/Backend.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/windows/Win32.h"

namespace {
TScreen screen;
}
TScreen* Screen = &screen;

namespace vcl {

namespace {

HCURSOR CursorHandle(TCursor cursor) {
    switch (cursor) {
    case crHourGlass:
        return SystemCursor(WaitCursor);
    case crHandPoint:
        return SystemCursor(HandCursor);
    default:
        return SystemCursor(ArrowCursor);
    }
}

// A window takes the focus when it is a tab stop that shows and can be used
// (with every parent up to the form).
bool TakesFocus(HWND w) {
    if (!(GetWindowLongW(w, GWL_STYLE) & WS_TABSTOP) || !IsWindowVisible(w)) return false;
    for (HWND p = w; p && (GetWindowLongW(p, GWL_STYLE) & WS_CHILD); p = GetAncestor(p, GA_PARENT))
        if (!IsWindowEnabled(p)) return false;
    return true;
}

std::vector<TWinControl*> FocusChain(TForm* form) {
    std::vector<TWinControl*> all, chain;
    form->CollectTabChain(all);
    for (TWinControl* c : all)
        if (c->Handle() && TakesFocus(c->Handle())) chain.push_back(c);
    return chain;
}

// Tab and Shift+Tab: the next (previous) control of the form's chain, round
// from the last to the first.
void SelectNext(TForm* form, HWND from, bool forward) {
    const std::vector<TWinControl*> chain = FocusChain(form);
    if (chain.empty()) return;
    TControl* current = OwningControl(from);
    auto at = std::find(chain.begin(), chain.end(), current);
    std::size_t next = 0;
    if (at == chain.end())
        next = forward ? 0 : chain.size() - 1;
    else {
        const std::size_t i = static_cast<std::size_t>(at - chain.begin());
        next = forward ? (i + 1) % chain.size() : (i + chain.size() - 1) % chain.size();
    }
    chain[next]->SetFocus();
}

// The keys the form takes before the control with the focus: Tab moves the
// focus, Enter presses the focused button or else the default one, Esc the
// cancel button. A control that asks for the key (an open list, an open
// calendar) keeps it.
bool PreTranslate(const MSG& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    const auto key = static_cast<UINT>(msg.wParam);
    if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return false;
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
    TControl* c = OwningControl(msg.hwnd);
    TForm* form = c ? c->ParentForm() : nullptr;
    if (!form) return false;
    const LRESULT code =
        SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    if (code & DLGC_WANTMESSAGE) return false;
    switch (key) {
    case VK_TAB:
        if (code & DLGC_WANTTAB) return false;
        SelectNext(form, msg.hwnd, GetKeyState(VK_SHIFT) >= 0);
        return true;
    case VK_RETURN:
        if (GetKeyState(VK_SHIFT) < 0) return false;
        if (auto* b = dynamic_cast<TButton*>(c); b && b->Enabled()) {
            b->Click();
            return true;
        }
        return form->KeyReturn();
    default:
        if (GetKeyState(VK_SHIFT) < 0) return false;
        return form->KeyEscape();
    }
}

// What a form remembers between its activations: the control that had the
// focus, and its icons.
struct FormState {
    HWND lastFocus = nullptr;
    HICON bigIcon = nullptr, smallIcon = nullptr;
    ~FormState() {
        if (bigIcon) DestroyIcon(bigIcon);
        if (smallIcon) DestroyIcon(smallIcon);
    }
};

DWORD FormStyle(TFormBorderStyle style) {
    return style == bsDialog ? (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN)
                             : (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
}
DWORD FormExStyle(TFormBorderStyle style) {
    return style == bsDialog ? WS_EX_DLGMODALFRAME : 0;
}

// The frame's thickness in pixels (outer size minus client size). The frame
// is the system's: as the window has it, or for a minimised one as the system
// would draw it at the DPI it knows the window by.
SIZE FramePixels(HWND w, TFormBorderStyle style) {
    RECT outer{}, client{};
    if (!IsIconic(w) && GetWindowRect(w, &outer) && GetClientRect(w, &client))
        return SIZE{(outer.right - outer.left) - client.right,
                    (outer.bottom - outer.top) - client.bottom};
    static const auto forDpi = reinterpret_cast<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>(
        reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT r{0, 0, 100, 100};
    if (forDpi)
        forDpi(&r, FormStyle(style), FALSE, FormExStyle(style),
               static_cast<UINT>(WindowDpi(w)));
    else
        AdjustWindowRectEx(&r, FormStyle(style), FALSE, FormExStyle(style));
    return SIZE{(r.right - r.left) - 100, (r.bottom - r.top) - 100};
}

// Every control of the parent placed again by its anchors, at the scale the
// form is laid out at now.
void PlaceAgain(TWinControl* parent) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        c->ParentResized(true);
        if (auto* w = dynamic_cast<TWinControl*>(c)) PlaceAgain(w);
    }
}

// The form moved to a display of another scale: the system's suggested
// rectangle, and everything in it laid out again from the design at the new
// DPI, fonts and icons included. Nothing else of the form changes (ticks,
// texts, a run under way).
void ChangeDpi(TForm* form, int dpi, const RECT& suggested) {
    ControlHost::Of(form)->dpi = dpi > 0 ? dpi : SystemDpi();
    SetWindowPos(form->Handle(), nullptr, suggested.left, suggested.top,
                 suggested.right - suggested.left, suggested.bottom - suggested.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceAgain(form);
    // After the places: a label sizes itself to its text from where it is.
    ControlHost::RefreshFonts(form);
    if (form->Icon().OnChange) form->Icon().OnChange();
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

HWND MakeFormWindow() {
    HWND w = CreateWindowExW(FormExStyle(bsSizeable), FormClass(), L"", FormStyle(bsSizeable),
                             CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!w) throw EOutOfResources(std::string_view("Не удалось создать окно формы."));
    return w;
}

} // namespace

void DispatchOne(MSG& msg) {
    if (PreTranslate(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

namespace {

// Runs the messages of the given kinds (PeekMessage's PM_QS_ flags; 0: all)
// that wait, up to the first call posted after it began: a thread served by a
// call posts its next one at once, and threads that keep doing so would hold
// the round for ever. With `keys`, the forms take their keys first (see
// DispatchOne). False when the program was told to quit.
bool PumpRound(UINT kinds, bool keys) {
    const std::uint64_t posted = CallsPosted();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | kinds)) {
        if (IsLaterCall(msg, posted) || !PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | kinds))
            break;
        if (msg.message == WM_QUIT) {
            // For the loop that waits for it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (keys)
            DispatchOne(msg);
        else
            DispatchMessageW(&msg);
    }
    return true;
}

} // namespace

bool PumpWaiting() {
    return PumpRound(0, true);
}

void ProcessPendingExceptInput() {
    PumpRound(PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE | PM_QS_PAINT, false);
}

struct ModalLoop {
    bool formGone = false;
};

struct ApplicationHost {
    bool running = false;
};

} // namespace vcl

void TScreen::SetCursor(TCursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = cursor;
    // Shown at once, not at the next move of the mouse: the window under the
    // mouse is asked again which cursor it shows.
    POINT p;
    GetCursorPos(&p);
    HWND under = WindowFromPoint(p);
    if (under && GetWindowThreadProcessId(under, nullptr) == GetCurrentThreadId()) {
        const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                     MAKELPARAM(hit, WM_MOUSEMOVE));
    } else {
        ::SetCursor(vcl::CursorHandle(cursor));
    }
}

TForm::TForm(TComponent* owner) : TWinControl(owner, vcl::MakeFormWindow()) {
    auto state = std::make_shared<vcl::FormState>();
    vcl::ControlHost* host = vcl::ControlHost::Of(this);
    host->paintsBackground = true;
    host->onMessage = [this, state](HWND w, UINT message, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result) {
        switch (message) {
        case WM_CLOSE:
            DoClose();
            result = 0;
            return true;
        case WM_SHOWWINDOW:
            // Sent before the window shows: the form is made ready unseen.
            if (wParam && lParam == 0) DoShow();
            return false;
        case WM_GETMINMAXINFO: {
            // The designed outer limits, as pixels of this display.
            auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
            const TSizeConstraints& c = Constraints();
            const int dpi = vcl::DpiOf(this);
            const SIZE frame = vcl::FramePixels(Handle(), borderStyle_);
            auto across = [&](int v) { return vcl::ToPixels(v - FrameExtraWidth(), dpi) + frame.cx; };
            auto down = [&](int v) { return vcl::ToPixels(v - FrameExtraHeight(), dpi) + frame.cy; };
            if (c.MinWidth > 0) mm->ptMinTrackSize.x = across(c.MinWidth);
            if (c.MinHeight > 0) mm->ptMinTrackSize.y = down(c.MinHeight);
            if (c.MaxWidth > 0) mm->ptMaxTrackSize.x = across(c.MaxWidth);
            if (c.MaxHeight > 0) mm->ptMaxTrackSize.y = down(c.MaxHeight);
            result = 0;
            return true;
        }
        case WM_DPICHANGED:
            // The new DPI (x and y alike) and the rectangle the system
            // suggests for the window there.
            vcl::ChangeDpi(this, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            result = 0;
            return true;
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(w, &r);
            FillRect(reinterpret_cast<HDC>(wParam), &r, vcl::BrushOf(Color()));
            result = 1;
            return true;
        }
        case WM_ACTIVATE: {
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(w, focus)) state->lastFocus = focus;
                return false;
            }
            if (HIWORD(wParam)) return false; // minimised
            // Back to the control that had the focus, or else the first one.
            HWND target = state->lastFocus;
            if (!target || !IsWindow(target) || !IsChild(w, target) || !vcl::TakesFocus(target)) {
                const std::vector<TWinControl*> chain = vcl::FocusChain(this);
                target = chain.empty() ? nullptr : chain.front()->Handle();
            }
            if (!target) return false;
            ::SetFocus(target);
            result = 0;
            return true;
        }
        default:
            return false;
        }
    };
    TControl::SetVisible(false);
    // Laid out at the DPI of the display it is made on.
    host->dpi = vcl::WindowDpi(Handle());
    // A form has its own font (the controls take it from the form).
    Font().Assign(Font());
    icon_.OnChange = [this, state] {
        if (!Handle()) return;
        const TIcon& icon = icon_.Empty() && Application ? Application->Icon() : icon_;
        const int dpi = vcl::DpiOf(this);
        HICON big = vcl::IconOf(icon, vcl::MetricForDpi(SM_CXICON, dpi));
        HICON small = vcl::IconOf(icon, vcl::MetricForDpi(SM_CXSMICON, dpi));
        SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        if (state->bigIcon) DestroyIcon(state->bigIcon);
        if (state->smallIcon) DestroyIcon(state->smallIcon);
        state->bigIcon = big;
        state->smallIcon = small;
    };
}

TForm::~TForm() {
    if (modalLoop_) modalLoop_->formGone = true;
}

UnicodeString TForm::GetText() const {
    return vcl::WindowText(Handle());
}

void TForm::SetText(const UnicodeString& text) {
    if (Handle()) SetWindowTextW(Handle(), vcl::Wide(text));
}

// The frame in designed units. The outer size is the client's plus this, so
// that the client area is its designed size times the scale exactly, whatever
// the frame's pixels are on this display.
int TForm::FrameExtraWidth() const {
    const int dpi = vcl::DpiOf(this);
    return vcl::ToDesign(vcl::FramePixels(Handle(), borderStyle_).cx, dpi);
}
int TForm::FrameExtraHeight() const {
    const int dpi = vcl::DpiOf(this);
    return vcl::ToDesign(vcl::FramePixels(Handle(), borderStyle_).cy, dpi);
}

int TForm::Width() const {
    return Handle() ? ClientWidth() + FrameExtraWidth() : TControl::Width();
}
int TForm::Height() const {
    return Handle() ? ClientHeight() + FrameExtraHeight() : TControl::Height();
}
int TForm::ClientWidth() const {
    return TWinControl::ClientWidth();
}
int TForm::ClientHeight() const {
    return TWinControl::ClientHeight();
}

void TForm::PlaceWidget(int left, int top, int width, int height) {
    // The place on the screen is the system's (pixels); the size is designed.
    const int dpi = vcl::DpiOf(this);
    const SIZE frame = vcl::FramePixels(Handle(), borderStyle_);
    SetWindowPos(Handle(), nullptr, left, top,
                 vcl::ToPixels(std::max(0, width - FrameExtraWidth()), dpi) + frame.cx,
                 vcl::ToPixels(std::max(0, height - FrameExtraHeight()), dpi) + frame.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetConstraints(const TSizeConstraints& constraints) {
    TControl::SetConstraints(constraints);
    ApplyMinimumSize();
}

void TForm::ApplyMinimumSize() {
    // The system asks the form for its limits (WM_GETMINMAXINFO) whenever the
    // window is sized; the present size is brought within them now.
    if (Handle()) SetBounds(Left(), Top(), Width(), Height());
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    const int width = ClientWidth(), height = ClientHeight();
    borderStyle_ = style;
    if (!Handle()) return;
    const LONG visible = GetWindowLongW(Handle(), GWL_STYLE) & WS_VISIBLE;
    SetWindowLongW(Handle(), GWL_STYLE, static_cast<LONG>(vcl::FormStyle(style)) | visible);
    SetWindowLongW(Handle(), GWL_EXSTYLE, static_cast<LONG>(vcl::FormExStyle(style)));
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The client area keeps its size; the frame is what changed.
    SetBounds(Left(), Top(), width + FrameExtraWidth(), height + FrameExtraHeight());
}

void TForm::Show() {
    HWND w = Handle();
    if (!w) return;
    if (position_ == poScreenCenter && !positioned_) {
        RECT area, outer;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        GetWindowRect(w, &outer);
        SetWindowPos(w, nullptr, area.left + (area.right - area.left - (outer.right - outer.left)) / 2,
                     area.top + (area.bottom - area.top - (outer.bottom - outer.top)) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        positioned_ = true;
    }
    if (!SendMessageW(w, WM_GETICON, ICON_BIG, 0) && icon_.OnChange) icon_.OnChange();
    TControl::SetVisible(true);
    SetForegroundWindow(w);
}

void TForm::CloseWindow() {
    if (Handle()) SendMessageW(Handle(), WM_CLOSE, 0, 0);
}

TModalResult TForm::RunModal() {
    HWND w = Handle();
    // Owned by the window it was opened from, so it stays above it; every other
    // window of the program waits until it is closed.
    HWND owner = GetActiveWindow();
    if (owner == w) owner = nullptr;
    SetWindowLongPtrW(w, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    std::vector<HWND> disabled;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND other, LPARAM data) -> BOOL {
            auto* list = reinterpret_cast<std::vector<HWND>*>(data);
            if (IsWindowVisible(other) && IsWindowEnabled(other)) list->push_back(other);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&disabled));
    disabled.erase(std::remove(disabled.begin(), disabled.end(), w), disabled.end());
    for (HWND other : disabled)
        EnableWindow(other, FALSE);

    vcl::ModalLoop loop;
    modalLoop_ = &loop;
    Show();
    MSG msg;
    while (modalResult_ == mrNone && !(Application && Application->Terminated())) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        vcl::DispatchOne(msg);
        if (loop.formGone) break;
    }
    // The others first, so the system gives the activation back to the owner.
    for (HWND other : disabled)
        if (IsWindow(other)) EnableWindow(other, TRUE);
    if (loop.formGone) return mrCancel;
    modalLoop_ = nullptr;
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    if (Handle()) {
        Hide();
        SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, 0);
    }
    return modalResult_;
}

void TForm::SetModalResult(TModalResult result) {
    // The modal loop looks at it after each message.
    modalResult_ = result;
}

void TForm::DoClose() {
    DispatchEvent(OnClose, this);
    if (modalLoop_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        return;
    }
    TControl::SetVisible(false);
    if (Application && Application->MainForm() == this) Application->Terminate();
}

// A program of the window subsystem always has the desktop it was started on.
bool DisplayAvailable() {
    return true;
}

TApplication::TApplication(int&, char**)
    : TComponent(nullptr), host_(std::make_unique<vcl::ApplicationHost>()) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES |
                                                       ICC_DATE_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    vcl::StartMainThreadCalls();
    Application = this;
}

TApplication::~TApplication() {
    DestroyComponents();
    if (Application == this) Application = nullptr;
    vcl::EndMainThreadCalls();
}

void TApplication::Run() {
    if (!mainForm_) return;
    mainForm_->Show();
    if (terminated_) return;
    host_->running = true;
    MSG msg;
    while (!terminated_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) break;
        vcl::DispatchOne(msg);
    }
    host_->running = false;
}

void TApplication::Terminate() {
    terminated_ = true;
    // Wakes the loop, which ends once it sees the flag.
    vcl::WakeMessageLoop();
}

void TApplication::ProcessMessages() {
    vcl::PumpWaiting();
}

UnicodeString TApplication::ExeName() const {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return vcl::FromWide(path.data(), n);
}
