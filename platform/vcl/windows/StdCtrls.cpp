// Buttons, check boxes, radio buttons and the drop-down list are the system's
// own controls; labels and group boxes are drawn here, over the colour of
// what is behind them.
#include "platform/vcl/StdCtrls.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/vcl/Backend.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/windows/Drawn.h"

namespace {

HWND Window(const TControl* c) {
    return c->Handle();
}

// The items of a drop-down list, kept in the system's combo box itself.
class ComboItems : public TStrings {
public:
    explicit ComboItems(TComboBox* owner) : owner_(owner) {}
    int Count() const override {
        return box() ? static_cast<int>(SendMessageW(box(), CB_GETCOUNT, 0, 0)) : 0;
    }
    UnicodeString Strings(int index) const override {
        CheckIndex(index);
        const auto length = SendMessageW(box(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(box(), CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.data()));
        return vcl::FromWide(text.data(), static_cast<std::size_t>(length));
    }
    void SetStrings(int index, const UnicodeString& text) override {
        CheckIndex(index);
        const std::intptr_t data = Objects(index);
        const int selected = static_cast<int>(SendMessageW(box(), CB_GETCURSEL, 0, 0));
        SendMessageW(box(), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
        Insert(index, text, data);
        if (selected == index) SendMessageW(box(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    std::intptr_t Objects(int index) const override {
        CheckIndex(index);
        return static_cast<std::intptr_t>(
            SendMessageW(box(), CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    }
    void SetObjects(int index, std::intptr_t data) override {
        CheckIndex(index);
        SendMessageW(box(), CB_SETITEMDATA, static_cast<WPARAM>(index), data);
    }
    void Insert(int index, const UnicodeString& text, std::intptr_t data) override {
        CheckIndex(index, true);
        const auto at = SendMessageW(box(), CB_INSERTSTRING, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(vcl::Wide(text)));
        if (at < 0) throw EOutOfResources(std::string_view("Недостаточно памяти для списка."));
        SendMessageW(box(), CB_SETITEMDATA, static_cast<WPARAM>(at), data);
    }
    void Delete(int index) override {
        CheckIndex(index);
        SendMessageW(box(), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    }
    void Clear() override {
        if (box()) SendMessageW(box(), CB_RESETCONTENT, 0, 0);
    }

private:
    HWND box() const { return Window(owner_); }
    TComboBox* owner_;
};

void SetButtonStyle(HWND w, LONG style) {
    SendMessageW(w, BM_SETSTYLE, static_cast<WPARAM>(style), TRUE);
}

// The checked radio button of a parent unchecks the others of that parent.
void UncheckSiblings(TRadioButton* checked) {
    TWinControl* parent = checked->Parent();
    if (!parent) return;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TRadioButton*>(parent->Controls(i)); r && r != checked)
            r->SetChecked(false);
}

// The radio button of the same parent before or after this one, round the
// group; itself when it is alone.
TRadioButton* NextSibling(TRadioButton* from, bool forward) {
    TWinControl* parent = from->Parent();
    if (!parent) return from;
    std::vector<TRadioButton*> group;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* r = dynamic_cast<TRadioButton*>(parent->Controls(i))) group.push_back(r);
    const auto at = std::find(group.begin(), group.end(), from) - group.begin();
    const auto n = static_cast<std::ptrdiff_t>(group.size());
    return group[static_cast<std::size_t>((at + (forward ? 1 : n - 1)) % n)];
}

} // namespace

namespace vcl {

TextExtent MeasureText(const TControl* control, const UnicodeString& text) {
    const SIZE pixels = TextSize(ControlHost::Of(control)->font, text);
    // Designed lengths that give the whole text back on the display.
    const int dpi = DpiOf(control);
    return {ToDesignCeil(pixels.cx, dpi), ToDesignCeil(pixels.cy, dpi)};
}

void RedrawControl(const TControl* control) {
    InvalidateRect(control->Handle(), nullptr, TRUE);
}

} // namespace vcl

TButton::TButton(TComponent* owner)
    : TWinControl(owner, vcl::CreateControlWindow(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP)) {
    vcl::ControlHost::Of(this)->onCommand = [this](UINT code) {
        if (code == BN_CLICKED) Click();
    };
    SetBounds(0, 0, 75, 25);
}

UnicodeString TButton::GetText() const {
    return vcl::WindowText(Window(this));
}

void TButton::SetText(const UnicodeString& text) {
    if (Window(this)) SetWindowTextW(Window(this), vcl::Wide(text));
}

void TButton::SetDefault(bool value) {
    default_ = value;
    if (Window(this)) SetButtonStyle(Window(this), value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

TLabel::TLabel(TComponent* owner)
    : TControl(owner, vcl::CreateControlWindow(vcl::LabelClass(), 0)) {
    auto paint = vcl::DrawnHere([this](HWND w, HDC dc, const RECT& r) {
        const TColor back = transparent_ ? vcl::BackgroundBehind(this) : Color();
        FillRect(dc, &r, vcl::BrushOf(back));
        HGDIOBJ old = SelectObject(dc, vcl::ControlHost::Of(this)->font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, IsWindowEnabled(w) ? vcl::ToColorRef(Font().Color())
                                            : GetSysColor(COLOR_GRAYTEXT));
        const UnicodeString text = vcl::WindowText(w);
        const UINT align = alignment_ == taRightJustify ? DT_RIGHT
                           : alignment_ == taCenter     ? DT_CENTER
                                                        : DT_LEFT;
        RECT box = r;
        DrawTextW(dc, vcl::Wide(text), static_cast<int>(text.size()), &box,
                  align | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | (cut_ ? DT_END_ELLIPSIS : 0));
        SelectObject(dc, old);
    });
    vcl::ControlHost::Of(this)->onMessage = [paint](HWND w, UINT message, WPARAM wParam,
                                                    LPARAM lParam, LRESULT& result) {
        // The text's colour follows the enabled state.
        if (message == WM_ENABLE) InvalidateRect(w, nullptr, TRUE);
        return paint(w, message, wParam, lParam, result);
    };
    SetBounds(0, 0, 65, 13);
    AdjustBounds();
}

UnicodeString TLabel::GetText() const {
    return vcl::WindowText(Window(this));
}

void TLabel::SetText(const UnicodeString& text) {
    if (!Window(this)) return;
    SetWindowTextW(Window(this), vcl::Wide(text));
    InvalidateRect(Window(this), nullptr, TRUE);
    AdjustBounds();
}

void TLabel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    if (Window(this)) InvalidateRect(Window(this), nullptr, TRUE);
}

void TLabel::SetTransparent(bool value) {
    transparent_ = value;
    if (Window(this)) InvalidateRect(Window(this), nullptr, TRUE);
}

void TLabel::ShowCut(bool cut) {
    HWND w = Window(this);
    if (!w) return;
    // The tooltip that names the whole text, made for the label the first time
    // its text is cut; it goes with the window it belongs to.
    static const wchar_t kTipProperty[] = L"TrassantLabelTip";
    HWND tip = static_cast<HWND>(GetPropW(w, kTipProperty));
    HWND root = GetAncestor(w, GA_ROOT);
    if (cut && !tip && root && root != w) {
        tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, root, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
        if (tip) {
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = root;
            tool.uId = reinterpret_cast<UINT_PTR>(w);
            tool.lpszText = const_cast<wchar_t*>(L"");
            SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
            // A long text wraps at a width that any screen shows whole.
            SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, vcl::ToPixels(400, vcl::DpiOf(this)));
            SetPropW(w, kTipProperty, tip);
        }
    }
    if (tip) {
        const std::wstring text = cut ? std::wstring(vcl::Wide(GetText())) : std::wstring();
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = root;
        tool.uId = reinterpret_cast<UINT_PTR>(w);
        tool.lpszText = const_cast<wchar_t*>(text.c_str());
        SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(tip, TTM_ACTIVATE, cut ? TRUE : FALSE, 0);
    }
}

TGroupBox::TGroupBox(TComponent* owner)
    : TWinControl(owner, vcl::CreateControlWindow(vcl::GroupBoxClass(), WS_CLIPCHILDREN,
                                                  WS_EX_CONTROLPARENT)) {
    // An etched frame with the caption on its top line, so the designed
    // positions of the children (from the box's top left) fall inside.
    vcl::ControlHost::Of(this)->onMessage = vcl::DrawnHere([this](HWND w, HDC dc, const RECT& r) {
        FillRect(dc, &r, vcl::BrushOf(vcl::BackgroundBehind(this)));
        HGDIOBJ old = SelectObject(dc, vcl::ControlHost::Of(this)->font);
        const UnicodeString text = vcl::WindowText(w);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        RECT frame = r;
        frame.top += tm.tmHeight / 2;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            SIZE size{};
            GetTextExtentPoint32W(dc, vcl::Wide(text), static_cast<int>(text.size()), &size);
            const int dpi = vcl::DpiOf(this), in = vcl::ToPixels(8, dpi);
            RECT caption{in, 0, in + size.cx + vcl::ToPixels(4, dpi), tm.tmHeight};
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, vcl::ToColorRef(vcl::BackgroundBehind(this)));
            SetTextColor(dc, IsWindowEnabled(w) ? vcl::ToColorRef(Font().Color())
                                                : GetSysColor(COLOR_GRAYTEXT));
            DrawTextW(dc, vcl::Wide(text), static_cast<int>(text.size()), &caption,
                      DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        }
        SelectObject(dc, old);
    });
    SetTabStop(false);
    SetBounds(0, 0, 185, 105);
}

UnicodeString TGroupBox::GetText() const {
    return vcl::WindowText(Window(this));
}

void TGroupBox::SetText(const UnicodeString& text) {
    if (!Window(this)) return;
    SetWindowTextW(Window(this), vcl::Wide(text));
    InvalidateRect(Window(this), nullptr, TRUE);
}

TCheckBox::TCheckBox(TComponent* owner)
    : TWinControl(owner, vcl::CreateControlWindow(L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP)) {
    vcl::ControlHost::Of(this)->onCommand = [this](UINT code) {
        if (code == BN_CLICKED) Click();
    };
    SetBounds(0, 0, 97, 17);
}

UnicodeString TCheckBox::GetText() const {
    return vcl::WindowText(Window(this));
}

void TCheckBox::SetText(const UnicodeString& text) {
    if (Window(this)) SetWindowTextW(Window(this), vcl::Wide(text));
}

bool TCheckBox::Checked() const {
    return Window(this) && SendMessageW(Window(this), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TCheckBox::SetChecked(bool checked) {
    if (Window(this))
        SendMessageW(Window(this), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

TRadioButton::TRadioButton(TComponent* owner)
    : TWinControl(owner, vcl::CreateControlWindow(L"BUTTON", BS_RADIOBUTTON)) {
    // Checked here rather than by the system's automatic radio buttons, which
    // group by window styles: the group is the parent's radio buttons. Only
    // the checked one of them is a tab stop, so Tab enters the group once.
    SetTabStop(false);
    vcl::ControlHost::Of(this)->onCommand = [this](UINT code) {
        if (code != BN_CLICKED) return;
        SetChecked(true);
        Click();
    };
    // As in the system's dialogs: the arrow keys move to the group's next
    // (previous) radio button and check it, so that the keyboard alone
    // chooses among them, Tab entering the group only at the checked one.
    vcl::ControlHost::Of(this)->onMessage = [this](HWND, UINT message, WPARAM wParam, LPARAM,
                                                   LRESULT& result) {
        if (message != WM_KEYDOWN) return false;
        if (wParam != VK_LEFT && wParam != VK_RIGHT && wParam != VK_UP && wParam != VK_DOWN)
            return false;
        TRadioButton* next = NextSibling(this, wParam == VK_RIGHT || wParam == VK_DOWN);
        result = 0;
        if (next == this) return true;
        next->SetFocus();
        next->SetChecked(true);
        next->Click();
        return true;
    };
    SetBounds(0, 0, 113, 17);
}

UnicodeString TRadioButton::GetText() const {
    return vcl::WindowText(Window(this));
}

void TRadioButton::SetText(const UnicodeString& text) {
    if (Window(this)) SetWindowTextW(Window(this), vcl::Wide(text));
}

bool TRadioButton::Checked() const {
    return Window(this) && SendMessageW(Window(this), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TRadioButton::SetChecked(bool checked) {
    if (!Window(this)) return;
    SendMessageW(Window(this), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    SetTabStop(checked);
    if (checked) UncheckSiblings(this);
}

TComboBox::TComboBox(TComponent* owner)
    : TWinControl(
          owner, vcl::CreateControlWindow(L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP)),
      items_(std::make_unique<ComboItems>(this)) {
    vcl::ControlHost* host = vcl::ControlHost::Of(this);
    // The system's CBN_SELCHANGE is the user's change (mouse, keys or wheel);
    // the program's own (CB_SETCURSEL) sends none.
    host->onCommand = [this](UINT code) {
        if (code == CBN_SELCHANGE) DispatchEvent(OnChange, this);
    };
    // The window of a drop-down list is as high as the list when open; the
    // closed box is as high as its font makes it. In pixels, as the system
    // gives the item's height.
    host->windowHeight = [this](int height) {
        const auto item = SendMessageW(Window(this), CB_GETITEMHEIGHT, 0, 0);
        return height + dropDownCount_ * static_cast<int>(item > 0 ? item : 13) + 2;
    };
    SendMessageW(Window(this), CB_SETMINVISIBLE, static_cast<WPARAM>(dropDownCount_), 0);
    SetBounds(0, 0, 145, 21);
}

TComboBox::~TComboBox() = default;

int TComboBox::ItemIndex() const {
    return Window(this) ? static_cast<int>(SendMessageW(Window(this), CB_GETCURSEL, 0, 0)) : -1;
}

void TComboBox::SetItemIndex(int index) {
    if (!Window(this)) return;
    if (index < -1 || index >= items_->Count()) index = -1;
    SendMessageW(Window(this), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

UnicodeString TComboBox::GetText() const {
    const int index = ItemIndex();
    return index >= 0 ? items_->Strings(index) : UnicodeString();
}

void TComboBox::SetText(const UnicodeString& text) {
    SetItemIndex(items_->IndexOf(text));
}

void TComboBox::SetDropDownCount(int count) {
    dropDownCount_ = count;
    if (!Window(this)) return;
    SendMessageW(Window(this), CB_SETMINVISIBLE, static_cast<WPARAM>(count), 0);
    SetBounds(Left(), Top(), Width(), Height());
}
