// The check list as assistive technology reads it. The system's object for a
// list box knows its rows' texts and which is selected, never that a row is
// checked (and Wine's has no rows at all); a screen reader would read the
// vehicles as a plain list. So the list tells each row itself: a vehicle as
// a check button, checked or not, whose default action ticks or unticks it;
// a header as its group, whose default action ticks or unticks the group. A
// row is the child id index + 1, as in the system's list box object and in
// the events the list raises (CheckLst.cpp).
#include "platform/vcl/windows/Accessible.h"

#include "platform/vcl/Backend.h"
#include "platform/vcl/CheckLst.h"

namespace vcl {

namespace {

class CheckListAccessible final : public ClientAccessible {
public:
    using ClientAccessible::ClientAccessible;

    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count) return E_POINTER;
        TCheckListBox* list = List();
        *count = list ? list->Count() : 0;
        return list ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // The rows are parts of the list, not objects of their own.
        return Row(child) >= 0 ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (ChildOf(child) == CHILDID_SELF) return ClientAccessible::get_accName(child, name);
        const int row = Row(child);
        return row < 0 ? E_INVALIDARG : ReturnText(RowAccessibleName(List(), row), name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (ChildOf(child) == CHILDID_SELF) return ClientAccessible::get_accValue(child, value);
        if (!value) return E_POINTER;
        *value = nullptr;
        return Row(child) < 0 ? E_INVALIDARG : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        if (ChildOf(child) == CHILDID_SELF) return ClientAccessible::get_accDescription(child, text);
        const int row = Row(child);
        return row < 0 ? E_INVALIDARG : ReturnText(RowAccessibleDescription(List(), row), text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!role) return E_POINTER;
        VariantInit(role);
        TCheckListBox* list = List();
        if (!list) return E_FAIL;
        LONG value = ROLE_SYSTEM_LIST;
        if (ChildOf(child) != CHILDID_SELF) {
            const int row = Row(child);
            if (row < 0) return E_INVALIDARG;
            value = list->Header(row) ? ROLE_SYSTEM_LISTITEM : ROLE_SYSTEM_CHECKBUTTON;
        }
        role->vt = VT_I4;
        role->lVal = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (ChildOf(child) == CHILDID_SELF) return ClientAccessible::get_accState(child, state);
        if (!state) return E_POINTER;
        VariantInit(state);
        const int row = Row(child);
        if (row < 0) return E_INVALIDARG;
        TCheckListBox* list = List();
        const HWND w = Window();
        LONG value = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
        if (list->ItemIndex() == row) value |= STATE_SYSTEM_SELECTED;
        if (GetFocus() == w && Caret() == row) value |= STATE_SYSTEM_FOCUSED;
        if (!list->Header(row) && list->Checked(row)) value |= STATE_SYSTEM_CHECKED;
        if (!IsWindowEnabled(w)) value |= STATE_SYSTEM_UNAVAILABLE;
        RECT r, client;
        GetClientRect(w, &client);
        if (!RowRect(row, r) || !IntersectRect(&r, &r, &client))
            value |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
        state->vt = VT_I4;
        state->lVal = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        if (ChildOf(child) == CHILDID_SELF) return ClientAccessible::get_accHelp(child, help);
        if (!help) return E_POINTER;
        *help = nullptr;
        return Row(child) < 0 ? E_INVALIDARG : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        if (ChildOf(child) == CHILDID_SELF)
            return ClientAccessible::get_accKeyboardShortcut(child, shortcut);
        if (!shortcut) return E_POINTER;
        *shortcut = nullptr;
        return Row(child) < 0 ? E_INVALIDARG : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        if (!child) return E_POINTER;
        VariantInit(child);
        if (!List()) return E_FAIL;
        if (GetFocus() != Window()) return S_FALSE;
        const int caret = Caret();
        child->vt = VT_I4;
        child->lVal = caret >= 0 ? caret + 1 : CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        if (!children) return E_POINTER;
        VariantInit(children);
        TCheckListBox* list = List();
        if (!list) return E_FAIL;
        const int selected = list->ItemIndex();
        if (selected < 0) return S_FALSE;
        children->vt = VT_I4;
        children->lVal = selected + 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (ChildOf(child) == CHILDID_SELF)
            return ClientAccessible::get_accDefaultAction(child, action);
        const int row = Row(child);
        return row < 0 ? E_INVALIDARG : ReturnText(RowDefaultAction(List(), row), action);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (ChildOf(child) == CHILDID_SELF) return ClientAccessible::accDoDefaultAction(child);
        const int row = Row(child);
        if (row < 0) return E_INVALIDARG;
        // As the system's own objects do: the click comes from the message
        // loop, after the caller has its answer (what the click runs may show
        // a box, which must not wait inside another program's call).
        const HWND w = Window();
        PostToMainThread([w, row] {
            auto* list = dynamic_cast<TCheckListBox*>(IsWindow(w) ? ControlOf(w) : nullptr);
            if (list && row < list->Count() && IsWindowEnabled(w)) DoRowDefaultAction(list, row);
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        if (ChildOf(child) == CHILDID_SELF) return ClientAccessible::accSelect(flags, child);
        const int row = Row(child);
        if (row < 0) return E_INVALIDARG;
        if (flags & ~(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION)) return E_INVALIDARG;
        if (flags & SELFLAG_TAKEFOCUS) SetFocus(Window());
        // Selecting is no click: nothing is ticked (as the program's own
        // ItemIndex is set).
        if (flags & (SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION)) List()->SetItemIndex(row);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (ChildOf(child) == CHILDID_SELF)
            return ClientAccessible::accLocation(left, top, width, height, child);
        if (!left || !top || !width || !height) return E_POINTER;
        const int row = Row(child);
        RECT r;
        if (row < 0 || !RowRect(row, r)) return E_INVALIDARG;
        MapWindowPoints(Window(), HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        if (!end) return E_POINTER;
        VariantInit(end);
        TCheckListBox* list = List();
        if (!list) return E_FAIL;
        const LONG from = ChildOf(start);
        const LONG count = list->Count();
        LONG to = 0;
        if (from == CHILDID_SELF) {
            if (direction == NAVDIR_FIRSTCHILD) to = count > 0 ? 1 : 0;
            else if (direction == NAVDIR_LASTCHILD) to = count;
            else return ClientAccessible::accNavigate(direction, start, end);
        } else {
            if (Row(start) < 0) return E_INVALIDARG;
            if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) to = from + 1;
            else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) to = from - 1;
            else if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD)
                return E_INVALIDARG;
            if (to > count) to = 0;
        }
        if (to <= 0) return S_FALSE;
        end->vt = VT_I4;
        end->lVal = to;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
        if (!child) return E_POINTER;
        const HRESULT hr = ClientAccessible::accHitTest(left, top, child);
        TCheckListBox* list = List();
        if (FAILED(hr) || !list || child->vt != VT_I4 || child->lVal != CHILDID_SELF) return hr;
        POINT p{left, top};
        ScreenToClient(Window(), &p);
        const LRESULT hit =
            SendMessageW(Window(), LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
        const int row = LOWORD(hit);
        if (!HIWORD(hit) && row < list->Count()) child->lVal = row + 1;
        return S_OK;
    }

private:
    TCheckListBox* List() const { return dynamic_cast<TCheckListBox*>(Control()); }
    // The row a child id names, or -1.
    int Row(const VARIANT& child) const {
        const LONG id = ChildOf(child);
        TCheckListBox* list = List();
        return list && id >= 1 && id <= list->Count() ? static_cast<int>(id - 1) : -1;
    }
    // The row with the keyboard's focus (the list box's caret).
    int Caret() const {
        return static_cast<int>(SendMessageW(Window(), LB_GETCARETINDEX, 0, 0));
    }
    bool RowRect(int row, RECT& r) const {
        return SendMessageW(Window(), LB_GETITEMRECT, static_cast<WPARAM>(row),
                            reinterpret_cast<LPARAM>(&r)) != LB_ERR;
    }
};

} // namespace

ClientAccessible* NewCheckListAccessible(HWND window, IAccessible* standard) {
    return new CheckListAccessible(window, standard);
}

} // namespace vcl
