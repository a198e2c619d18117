// The check list over the system's owner-drawn list box: the list box keeps
// the texts (so other programs read them as from any list box) and the
// selection; the items' kinds, checks and data are kept here, and each row is
// drawn here. Each item's kind and check are also its list box item data
// (ItemHeaderFlag, ItemCheckedFlag), so other programs read them too.
#include "platform/vcl/CheckLst.h"

#include <memory>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/vcl/windows/Win32.h"

#include <uxtheme.h>
#include <vssym32.h>

namespace {

struct Item {
    std::intptr_t data = 0;
    bool header = false;
    // A header shows no box but keeps its check, for when it is a vehicle again.
    bool checked = false;
};

HWND ListOf(const TCheckListBox* list) {
    return list->Handle();
}

class ListItems : public TStrings {
public:
    explicit ListItems(TCheckListBox* owner) : owner_(owner) {}
    int Count() const override { return static_cast<int>(items_.size()); }
    UnicodeString Strings(int index) const override {
        CheckIndex(index);
        const auto length = SendMessageW(list(), LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
        if (length <= 0) return {};
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(list(), LB_GETTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.data()));
        return vcl::FromWide(text.data(), static_cast<std::size_t>(length));
    }
    void SetStrings(int index, const UnicodeString& text) override {
        CheckIndex(index);
        const int selected = static_cast<int>(SendMessageW(list(), LB_GETCURSEL, 0, 0));
        SendMessageW(list(), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        SendMessageW(list(), LB_INSERTSTRING, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(vcl::Wide(text)));
        if (selected == index) SendMessageW(list(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Redraw(index);
    }
    std::intptr_t Objects(int index) const override { return At(index).data; }
    void SetObjects(int index, std::intptr_t data) override { At(index).data = data; }
    void Insert(int index, const UnicodeString& text, std::intptr_t data) override {
        CheckIndex(index, true);
        const auto at = SendMessageW(list(), LB_INSERTSTRING, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(vcl::Wide(text)));
        if (at < 0) throw EOutOfResources(std::string_view("Недостаточно памяти для списка."));
        items_.insert(items_.begin() + index, Item{data, false, false});
        Redraw(index);
    }
    void Delete(int index) override {
        CheckIndex(index);
        SendMessageW(list(), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        items_.erase(items_.begin() + index);
    }
    void Clear() override {
        if (list()) SendMessageW(list(), LB_RESETCONTENT, 0, 0);
        items_.clear();
    }

    Item& At(int index) {
        CheckIndex(index);
        return items_[static_cast<std::size_t>(index)];
    }
    const Item& At(int index) const {
        CheckIndex(index);
        return items_[static_cast<std::size_t>(index)];
    }
    // After a change of the item: its flags for other programs, and its row.
    void Redraw(int index) const {
        const Item& item = At(index);
        if (list())
            SendMessageW(list(), LB_SETITEMDATA, static_cast<WPARAM>(index),
                         (item.header ? vcl::ItemHeaderFlag : 0) |
                             (item.checked ? vcl::ItemCheckedFlag : 0));
        RECT r;
        if (list() && SendMessageW(list(), LB_GETITEMRECT, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(&r)) != LB_ERR)
            InvalidateRect(list(), &r, TRUE);
    }

private:
    HWND list() const { return ListOf(owner_); }
    TCheckListBox* owner_;
    std::vector<Item> items_;
};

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

void DrawRow(const TCheckListBox* list, const ListItems& items, const ListState& state,
             const DRAWITEMSTRUCT& d) {
    HDC dc = d.hDC;
    if (d.itemID == static_cast<UINT>(-1) || static_cast<int>(d.itemID) >= items.Count()) {
        if (d.itemState & ODS_FOCUS) DrawFocusRect(dc, &d.rcItem);
        return;
    }
    const int index = static_cast<int>(d.itemID);
    const Item& item = items.At(index);
    const bool enabled = IsWindowEnabled(d.hwndItem) != FALSE;
    const bool selected = (d.itemState & ODS_SELECTED) && enabled;
    TColor back = clWindow, text = clWindowText;
    if (selected) {
        back = clHighlight;
        text = clHighlightText;
    } else if (item.header) {
        back = list->HeaderBackgroundColor();
        text = list->HeaderColor();
    }
    FillRect(dc, &d.rcItem, vcl::BrushOf(back));
    RECT textRect = d.rcItem;
    const int dpi = vcl::DpiOf(list);
    if (item.header) {
        textRect.left += vcl::ToPixels(2, dpi);
    } else {
        const RECT box = vcl::CheckBoxRect(d.rcItem, dpi);
        DrawCheckBox(d.hwndItem, dc, box, item.checked, enabled);
        textRect.left = box.right + vcl::ToPixels(4, dpi);
    }
    HGDIOBJ old =
        SelectObject(dc, item.header && state.bold ? state.bold : vcl::ControlHost::Of(list)->font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? vcl::ToColorRef(text) : GetSysColor(COLOR_GRAYTEXT));
    const UnicodeString caption = items.Strings(index);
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
      items_(std::make_unique<ListItems>(this)) {
    auto state = std::make_shared<ListState>();
    auto& items = static_cast<ListItems&>(*items_);
    vcl::ControlHost* host = vcl::ControlHost::Of(this);
    host->onDrawItem = [this, &items, state](const DRAWITEMSTRUCT& d) {
        DrawRow(this, items, *state, d);
    };
    // A click on an item is a click also on the item already selected (the
    // system tells of every mouse click); a key counts only when it moved
    // the selection (the system tells also of a key at the end of the list).
    host->onCommand = [this, state](UINT code) {
        if (code != LBN_SELCHANGE) return;
        const int selected = ItemIndex();
        if (!state->pressed && selected == state->beforeKey) return;
        state->pressed = false;
        state->beforeKey = selected;
        if (selected >= 0) ItemClicked();
    };
    host->onMessage = [this, &items, state](HWND w, UINT message, WPARAM wParam, LPARAM lParam,
                                            LRESULT& result) {
        switch (message) {
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONDOWN: {
            // The second press of a double click is a press of its own.
            const LRESULT hit = SendMessageW(w, LB_ITEMFROMPOINT, 0, lParam);
            const int index = LOWORD(hit);
            if (!HIWORD(hit) && index < items.Count() && !items.At(index).header) {
                RECT r;
                SendMessageW(w, LB_GETITEMRECT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(&r));
                const RECT box = vcl::CheckBoxRect(r, vcl::DpiOf(this));
                const POINT p{static_cast<short>(LOWORD(lParam)),
                              static_cast<short>(HIWORD(lParam))};
                if (PtInRect(&box, p)) {
                    items.At(index).checked = !items.At(index).checked;
                    items.Redraw(index);
                }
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
            return false;
        case WM_CHAR:
            state->beforeKey = ItemIndex();
            // The space bar ticks the selected vehicle; it is no search key.
            if (wParam == L' ') {
                const int index = ItemIndex();
                if (index >= 0 && !items.At(index).header) {
                    items.At(index).checked = !items.At(index).checked;
                    items.Redraw(index);
                }
                result = 0;
                return true;
            }
            return false;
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

bool TCheckListBox::Checked(int index) const {
    return static_cast<const ListItems&>(*items_).At(index).checked;
}

void TCheckListBox::SetChecked(int index, bool checked) {
    auto& items = static_cast<ListItems&>(*items_);
    Item& item = items.At(index);
    if (item.checked == checked) return;
    item.checked = checked;
    items.Redraw(index);
}

bool TCheckListBox::Header(int index) const {
    return static_cast<const ListItems&>(*items_).At(index).header;
}

void TCheckListBox::SetHeader(int index, bool header) {
    auto& items = static_cast<ListItems&>(*items_);
    Item& item = items.At(index);
    if (item.header == header) return;
    item.header = header;
    items.Redraw(index);
}

int TCheckListBox::ItemIndex() const {
    return Handle() ? static_cast<int>(SendMessageW(Handle(), LB_GETCURSEL, 0, 0)) : -1;
}

void TCheckListBox::SetItemIndex(int index) {
    if (!Handle()) return;
    if (index < 0 || index >= Count()) index = -1;
    SendMessageW(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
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
