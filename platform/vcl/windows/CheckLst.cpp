// The check list over the system's owner-drawn list box: the list box keeps
// the texts (so other programs read them as from any list box) and the
// selection; the items' kinds, checks and data are the list's own
// (../CheckLst.cpp), and each row is drawn here. Each item's kind and check
// are also its list box item data (ItemHeaderFlag, ItemCheckedFlag), so other
// programs read them too.
#include "platform/vcl/CheckLst.h"

#include <memory>

#include "platform/rtl/Exception.h"
#include "platform/vcl/Backend.h"
#include "platform/vcl/windows/Accessible.h"
#include "platform/vcl/windows/Win32.h"

#include <uxtheme.h>
#include <vssym32.h>

namespace {

// The row's flags for other programs, and the row drawn again.
void ShowRow(HWND list, int index, LRESULT flags) {
    if (list) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), flags);
    RECT r;
    if (list && SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(&r)) != LB_ERR)
        InvalidateRect(list, &r, TRUE);
}

// What the list keeps between messages: a mouse press in progress, the
// selection before the key being handled, and the headers' bold font.
struct ListState {
    bool pressed = false;
    int beforeKey = -1;
    HFONT bold = nullptr;
    ~ListState() {
        if (bold) DeleteObject(bold);
    }
};

// Tells listeners which row is selected now, and that it has the keyboard's
// focus when the list has.
void AnnounceSelection(HWND list) {
    const int selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    if (selected < 0) return;
    if (GetFocus() == list) vcl::NotifyAccessible(list, EVENT_OBJECT_FOCUS, selected + 1);
    vcl::NotifyAccessible(list, EVENT_OBJECT_SELECTION, selected + 1);
}

void DrawCheckBox(HWND list, HDC dc, const RECT& box, bool checked, bool enabled) {
    if (HTHEME theme = OpenThemeData(list, L"BUTTON")) {
        const int state = checked ? (enabled ? CBS_CHECKEDNORMAL : CBS_CHECKEDDISABLED)
                                  : (enabled ? CBS_UNCHECKEDNORMAL : CBS_UNCHECKEDDISABLED);
        DrawThemeBackground(theme, dc, BP_CHECKBOX, state, &box, nullptr);
        CloseThemeData(theme);
        return;
    }
    RECT r = box;
    DrawFrameControl(dc, &r, DFC_BUTTON,
                     DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0) |
                         (enabled ? 0 : DFCS_INACTIVE));
}

void DrawRow(const TCheckListBox* list, const ListState& state, const DRAWITEMSTRUCT& d) {
    HDC dc = d.hDC;
    if (d.itemID == static_cast<UINT>(-1) || static_cast<int>(d.itemID) >= list->Count()) {
        if (d.itemState & ODS_FOCUS) DrawFocusRect(dc, &d.rcItem);
        return;
    }
    const int index = static_cast<int>(d.itemID);
    const bool header = list->Header(index);
    const bool enabled = IsWindowEnabled(d.hwndItem) != FALSE;
    const bool selected = (d.itemState & ODS_SELECTED) && enabled;
    TColor back = clWindow, text = clWindowText;
    if (selected) {
        back = clHighlight;
        text = clHighlightText;
    } else if (header) {
        back = list->HeaderBackgroundColor();
        text = list->HeaderColor();
    }
    FillRect(dc, &d.rcItem, vcl::BrushOf(back));
    RECT textRect = d.rcItem;
    const int dpi = vcl::DpiOf(list);
    if (header) {
        textRect.left += vcl::ToPixels(2, dpi);
    } else {
        const RECT box = vcl::CheckBoxRect(d.rcItem, dpi);
        DrawCheckBox(d.hwndItem, dc, box, list->Checked(index), enabled);
        textRect.left = box.right + vcl::ToPixels(4, dpi);
    }
    HGDIOBJ old =
        SelectObject(dc, header && state.bold ? state.bold : vcl::ControlHost::Of(list)->font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? vcl::ToColorRef(text) : GetSysColor(COLOR_GRAYTEXT));
    const UnicodeString caption = list->Items().Strings(index);
    DrawTextW(dc, vcl::Wide(caption), static_cast<int>(caption.size()), &textRect,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    if (d.itemState & ODS_FOCUS) DrawFocusRect(dc, &d.rcItem);
}

} // namespace

TCheckListBox::TCheckListBox(TComponent* owner)
    : TWinControl(owner,
                  vcl::CreateControlWindow(L"LISTBOX",
                                           LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY |
                                               LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
                                           WS_EX_CLIENTEDGE)),
      items_(MakeItems(this)) {
    auto state = std::make_shared<ListState>();
    vcl::ControlHost* host = vcl::ControlHost::Of(this);
    host->onDrawItem = [this, state](const DRAWITEMSTRUCT& d) { DrawRow(this, *state, d); };
    // A click on an item is a click also on the item already selected (the
    // system tells of every mouse click); a key counts only when it moved
    // the selection (the system tells also of a key at the end of the list).
    host->onCommand = [this, state](UINT code) {
        if (code != LBN_SELCHANGE) return;
        const int selected = ItemIndex();
        AnnounceSelection(Handle());
        if (!state->pressed && selected == state->beforeKey) return;
        state->pressed = false;
        state->beforeKey = selected;
        if (selected >= 0) ItemClicked();
    };
    host->onMessage = [this, state](HWND w, UINT message, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result) {
        switch (message) {
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONDOWN: {
            // The second press of a double click is a press of its own.
            const LRESULT hit = SendMessageW(w, LB_ITEMFROMPOINT, 0, lParam);
            const int index = LOWORD(hit);
            if (!HIWORD(hit) && index < Count() && !Header(index)) {
                RECT r;
                SendMessageW(w, LB_GETITEMRECT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(&r));
                const RECT box = vcl::CheckBoxRect(r, vcl::DpiOf(this));
                const POINT p{static_cast<short>(LOWORD(lParam)),
                              static_cast<short>(HIWORD(lParam))};
                if (PtInRect(&box, p)) SetChecked(index, !Checked(index));
            }
            state->pressed = true;
            result = DefSubclassProc(w, WM_LBUTTONDOWN, wParam, lParam);
            return true;
        }
        case WM_LBUTTONUP:
            result = DefSubclassProc(w, message, wParam, lParam);
            state->pressed = false;
            return true;
        case WM_KEYDOWN:
            state->beforeKey = ItemIndex();
            // The space bar is the list's own (its character, below): the
            // system's list box would select the focused row on the key
            // itself, and that selection's click would come on top.
            if (wParam == VK_SPACE) {
                result = 0;
                return true;
            }
            return false;
        case WM_CHAR:
            state->beforeKey = ItemIndex();
            // The space bar is the list's own, on the row with the focus (the
            // caret); it is no search key.
            if (wParam == L' ') {
                vcl::PressSpaceOnRow(this,
                                     static_cast<int>(SendMessageW(w, LB_GETCARETINDEX, 0, 0)));
                state->beforeKey = ItemIndex();
                result = 0;
                return true;
            }
            return false;
        case WM_SETFOCUS:
            // A screen reader reads the row the focus came to, not just the list.
            result = DefSubclassProc(w, message, wParam, lParam);
            AnnounceSelection(w);
            return true;
        case WM_ENABLE:
            InvalidateRect(w, nullptr, TRUE);
            return false;
        default:
            return false;
        }
    };
    host->onFont = [this, state] {
        LOGFONTW lf{};
        if (HFONT f = vcl::ControlHost::Of(this)->font) GetObjectW(f, sizeof lf, &lf);
        lf.lfWeight = FW_BOLD;
        if (state->bold) DeleteObject(state->bold);
        state->bold = CreateFontIndirectW(&lf);
        SetItemHeight(itemHeight_);
    };
    host->onFont();
    SetBounds(0, 0, 121, 97);
}

TCheckListBox::~TCheckListBox() {
    // The window outlives this part of the object by a little: nothing of it
    // may be drawn or clicked meanwhile.
    vcl::ControlHost* host = vcl::ControlHost::Of(this);
    host->onDrawItem = nullptr;
    host->onCommand = nullptr;
    host->onMessage = nullptr;
    host->onFont = nullptr;
}

int TCheckListBox::ItemIndex() const {
    return Handle() ? static_cast<int>(SendMessageW(Handle(), LB_GETCURSEL, 0, 0)) : -1;
}

void TCheckListBox::SetItemIndex(int index) {
    if (!Handle()) return;
    if (index < 0 || index >= Count()) index = -1;
    SendMessageW(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    AnnounceSelection(Handle());
}

void TCheckListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    if (!Handle()) return;
    // The list's item height at the display's scale, but never so low that
    // the text is cut.
    const SIZE text = vcl::TextSize(vcl::ControlHost::Of(this)->font, u"Ж");
    const int rows = vcl::ToPixels(height, vcl::DpiOf(this));
    SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, MAKELPARAM(std::max<LONG>(rows, text.cy), 0));
    InvalidateRect(Handle(), nullptr, TRUE);
}

namespace vcl {

namespace {
LRESULT RowFlags(const TCheckListBox* list, int index) {
    return (list->Header(index) ? ItemHeaderFlag : 0) | (list->Checked(index) ? ItemCheckedFlag : 0);
}
} // namespace

UnicodeString CheckListText(const TCheckListBox* list, int index) {
    HWND w = list->Handle();
    const auto length = SendMessageW(w, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(w, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return FromWide(text.data(), static_cast<std::size_t>(length));
}

void SetCheckListText(TCheckListBox* list, int index, const UnicodeString& text) {
    HWND w = list->Handle();
    const int selected = static_cast<int>(SendMessageW(w, LB_GETCURSEL, 0, 0));
    SendMessageW(w, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    SendMessageW(w, LB_INSERTSTRING, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(Wide(text)));
    if (selected == index) SendMessageW(w, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ShowRow(w, index, RowFlags(list, index));
    NotifyAccessible(w, EVENT_OBJECT_NAMECHANGE, index + 1);
}

void InsertCheckListRow(TCheckListBox* list, int index, const UnicodeString& text) {
    HWND w = list->Handle();
    const auto at = SendMessageW(w, LB_INSERTSTRING, static_cast<WPARAM>(index),
                                 reinterpret_cast<LPARAM>(Wide(text)));
    if (at < 0) throw EOutOfResources(std::string_view("Недостаточно памяти для списка."));
    // A new item is no header and unchecked: no flags.
    ShowRow(w, index, 0);
}

void DeleteCheckListRow(TCheckListBox* list, int index) {
    SendMessageW(list->Handle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void ClearCheckListRows(TCheckListBox* list) {
    if (HWND w = list->Handle()) SendMessageW(w, LB_RESETCONTENT, 0, 0);
}

void ShowCheckListItem(TCheckListBox* list, int index) {
    ShowRow(list->Handle(), index, RowFlags(list, index));
    // A screen reader says "checked" or "not checked" for the row, whatever
    // ticked it: a click, the space bar, a header, "Выбрать все".
    NotifyAccessible(list->Handle(), EVENT_OBJECT_STATECHANGE, index + 1);
}

} // namespace vcl
