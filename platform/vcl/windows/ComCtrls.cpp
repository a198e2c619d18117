// The date-time picker and the progress bar: the system's common controls.
#include "platform/vcl/ComCtrls.h"

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/vcl/windows/Win32.h"

#ifndef DTM_CLOSEMONTHCAL
#define DTM_CLOSEMONTHCAL (DTM_FIRST + 13)
#endif

namespace {

DWORD PickerStyle(TDateTimeKind kind) {
    // The date in the user's short form with a drop-down calendar; the time
    // with arrows.
    return WS_TABSTOP | (kind == dtkDate ? DTS_SHORTDATEFORMAT : (DTS_TIMEFORMAT | DTS_UPDOWN));
}

bool IsTimeWindow(HWND w) {
    return (GetWindowLongW(w, GWL_STYLE) & DTS_UPDOWN) != 0;
}

SYSTEMTIME ToSystemTime(TDateTime value) {
    const TDateParts d = DecodeDate(value);
    const TTimeParts t = DecodeTime(value);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(d.Year);
    st.wMonth = static_cast<WORD>(d.Month);
    st.wDay = static_cast<WORD>(d.Day);
    st.wHour = static_cast<WORD>(t.Hour);
    st.wMinute = static_cast<WORD>(t.Minute);
    st.wSecond = static_cast<WORD>(t.Second);
    st.wMilliseconds = static_cast<WORD>(t.MSec);
    return st;
}

// The open calendar of a date picker, if it is open.
HWND OpenCalendar(HWND picker) {
    auto calendar = reinterpret_cast<HWND>(SendMessageW(picker, DTM_GETMONTHCAL, 0, 0));
    return calendar && IsWindowVisible(calendar) ? calendar : nullptr;
}

// Escape in the open calendar closes it and gives the focus back to its
// picker (Wine's calendar takes no Escape of its own; only hooked there).
LRESULT CALLBACK CalendarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR data) {
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        auto picker = reinterpret_cast<HWND>(data);
        SetFocus(picker);
        if (OpenCalendar(picker)) SendMessageW(picker, DTM_CLOSEMONTHCAL, 0, 0);
        return 0;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, CalendarProc, 0);
    return DefSubclassProc(window, message, wParam, lParam);
}

// The calendar drops down from a press on the picker's button: under Wine,
// whose picker takes neither key, Alt+Down and F4 give the picker that press
// (Windows' picker takes both keys itself, and Esc in its open calendar).
void DropDown(HWND picker) {
    RECT r;
    GetClientRect(picker, &r);
    const POINT at{r.right - 8, (r.top + r.bottom) / 2};
    SendMessageW(picker, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(picker, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    if (HWND calendar = OpenCalendar(picker))
        SetWindowSubclass(calendar, CalendarProc, 0, reinterpret_cast<DWORD_PTR>(picker));
}

// While the program shows its own value in a picker (pickers are used on the
// main thread only): what the picker tells of it is no edit.
bool showingValue = false;

// How many parts a picture format shows (runs of one format letter; quoted
// text and other characters only separate them): "dd.MM.yyyy" has three.
int PartCount(const std::wstring& format) {
    int parts = 0;
    wchar_t last = 0;
    bool quoted = false;
    for (wchar_t ch : format) {
        if (ch == L'\'') {
            quoted = !quoted;
            last = 0;
            continue;
        }
        if (quoted) continue;
        if (wcschr(L"dMyHhmstg", ch)) {
            if (ch != last) ++parts;
            last = ch;
        } else {
            last = 0;
        }
    }
    return parts;
}

// The format the picker shows: its own, or the user's short date (time) form.
std::wstring ShownFormat(const TDateTimePicker* picker) {
    if (!picker->Format().empty()) return std::wstring(vcl::Wide(picker->Format()));
    wchar_t format[80] = {};
    GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT,
                    picker->Kind() == dtkDate ? LOCALE_SSHORTDATE : LOCALE_STIMEFORMAT, format, 80);
    return format;
}

bool IsCalendar(HWND w) {
    wchar_t name[32] = {};
    return w && GetClassNameW(w, name, 32) && lstrcmpiW(name, MONTHCAL_CLASSW) == 0;
}

} // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner)
    : TWinControl(owner, vcl::CreateControlWindow(DATETIMEPICK_CLASSW, PickerStyle(dtkDate))),
      value_(::Date()) {
    vcl::ControlHost* host = vcl::ControlHost::Of(this);
    // The picker tells of the program's own value too on some systems: only
    // what the user changed is an edit.
    host->onNotify = [this](NMHDR* n) -> LRESULT {
        if (n->code == DTN_DATETIMECHANGE && !showingValue) EditorChanged();
        return 0;
    };
    host->onMessage = [this](HWND w, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        switch (message) {
        case WM_SETFOCUS:
            result = DefSubclassProc(w, message, wParam, lParam);
            // Up and Down work on the selected part at once, as on Windows,
            // where Wine's picker would select one only with Left or Right.
            if (vcl::RunsOnWine() && !IsCalendar(reinterpret_cast<HWND>(wParam)))
                SendMessageW(w, WM_KEYDOWN, VK_RIGHT, 0);
            return true;
        case WM_GETDLGCODE:
            result = DefSubclassProc(w, message, wParam, lParam);
            // An open calendar takes Enter and Esc, not the form's buttons.
            if (OpenCalendar(w)) result |= DLGC_WANTMESSAGE;
            return true;
        case WM_SYSKEYDOWN:
        case WM_KEYDOWN: {
            const bool dropKey = (message == WM_SYSKEYDOWN && wParam == VK_DOWN) ||
                                 (message == WM_KEYDOWN && wParam == VK_F4);
            if (dropKey && vcl::RunsOnWine() && kind_ == dtkDate && !OpenCalendar(w)) {
                DropDown(w);
                result = 0;
                return true;
            }
            // Left from the first part selects none in Wine's picker, where
            // Windows goes round to the last: Right as many times, short of
            // one, as there are parts comes to the same part on both.
            if (message == WM_KEYDOWN && wParam == VK_LEFT && vcl::RunsOnWine() &&
                !(GetKeyState(VK_MENU) < 0)) {
                const int parts = PartCount(ShownFormat(this));
                for (int i = 1; i < parts; ++i)
                    DefSubclassProc(w, WM_KEYDOWN, VK_RIGHT, lParam);
                result = 0;
                return true;
            }
            if (message == WM_KEYDOWN && wParam == VK_ESCAPE && vcl::RunsOnWine() &&
                OpenCalendar(w)) {
                SendMessageW(w, DTM_CLOSEMONTHCAL, 0, 0);
                if (OpenCalendar(w)) DropDown(w); // a second press closes it
                result = 0;
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    };
    host->onFont = [this] {
        if (Handle())
            SendMessageW(Handle(), DTM_SETMCFONT,
                         reinterpret_cast<WPARAM>(vcl::ControlHost::Of(this)->font), FALSE);
    };
    SetKind(dtkDate);
    SetBounds(0, 0, 186, 21);
}

TDateTimePicker::~TDateTimePicker() = default;

void TDateTimePicker::SetKind(TDateTimeKind kind) {
    kind_ = kind;
    HWND w = Handle();
    if (!w) return;
    if (IsTimeWindow(w) != (kind == dtkTime))
        vcl::ControlHost::ReplaceWindow(
            this, vcl::CreateControlWindow(DATETIMEPICK_CLASSW, PickerStyle(kind)));
    // No format: the user's own short date (or time) form.
    SendMessageW(Handle(), DTM_SETFORMATW, 0,
                 format_.empty() ? 0 : reinterpret_cast<LPARAM>(vcl::Wide(format_)));
    ShowValue();
}

void TDateTimePicker::ShowValue() {
    HWND w = Handle();
    if (!w) return;
    SYSTEMTIME st = ToSystemTime(value_);
    showingValue = true;
    SendMessageW(w, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    showingValue = false;
}

void TDateTimePicker::EditorChanged() {
    SYSTEMTIME st{};
    if (SendMessageW(Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID)
        return;
    // The part the picker shows is replaced; the hidden part stays as it was.
    const TDateTime shown = kind_ == dtkDate
                                ? CombineDateTime(EncodeDate(st.wYear, st.wMonth, st.wDay), value_)
                                : CombineDateTime(value_, EncodeTime(st.wHour, st.wMinute,
                                                                     st.wSecond, st.wMilliseconds));
    if (shown == value_) return;
    value_ = shown;
    DispatchEvent(OnChange, this);
}

UnicodeString TDateTimePicker::GetText() const {
    return vcl::WindowText(Handle());
}

TProgressBar::TProgressBar(TComponent* owner)
    : TWinControl(owner, vcl::CreateControlWindow(PROGRESS_CLASSW, 0)) {
    SendMessageW(Handle(), PBM_SETRANGE32, 0, 100);
    SendMessageW(Handle(), PBM_SETPOS, 0, 0);
    SetTabStop(false);
    SetBounds(0, 0, 150, 17);
}

int TProgressBar::Min() const {
    return static_cast<int>(SendMessageW(Handle(), PBM_GETRANGE, TRUE, 0));
}
int TProgressBar::Max() const {
    return static_cast<int>(SendMessageW(Handle(), PBM_GETRANGE, FALSE, 0));
}
void TProgressBar::SetMin(int value) {
    SendMessageW(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(value), Max());
}
void TProgressBar::SetMax(int value) {
    SendMessageW(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(Min()), value);
}
int TProgressBar::Position() const {
    return static_cast<int>(SendMessageW(Handle(), PBM_GETPOS, 0, 0));
}

void TProgressBar::SetPosition(int value) {
    SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(std::clamp(value, Min(), Max())), 0);
}
