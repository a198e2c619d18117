// The controls' objects for assistive technology. The system's object for a
// window knows the controls the system draws (a button by its text, a
// progress bar by its value) but names a control without a caption (a picker,
// a combo box, a progress bar) only by guessing from a system label beside it,
// which this layer's drawn labels are not; and it knows nothing of the layer's
// own windows (labels, group boxes) but their text. So a control that has an
// accessible name, and each drawn label and group box, answers with an object
// of its own over the system's. (Annotating the system's objects instead,
// through IAccPropServices, would leave Wine's users and tests without names:
// Wine does not implement it.)
#include "platform/vcl/windows/Accessible.h"

#include "platform/vcl/Backend.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {

HRESULT ReturnText(const UnicodeString& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (text.empty()) return S_FALSE;
    *out = SysAllocStringLen(Wide(text), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

ClientAccessible::ClientAccessible(HWND window, IAccessible* standard)
    : window_(window), standard_(standard) {
    standard_->AddRef();
}

ClientAccessible::~ClientAccessible() {
    standard_->Release();
}

TControl* ClientAccessible::Control() const {
    return IsWindow(window_) ? ControlOf(window_) : nullptr;
}

LONG ClientAccessible::ChildOf(const VARIANT& child) {
    return child.vt == VT_I4 ? child.lVal : -1;
}

HRESULT ClientAccessible::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}
HRESULT ClientAccessible::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}
HRESULT ClientAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}
HRESULT ClientAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                 UINT*) {
    return E_NOTIMPL;
}

HRESULT ClientAccessible::get_accParent(IDispatch** parent) {
    return standard_->get_accParent(parent);
}
HRESULT ClientAccessible::get_accChildCount(LONG* count) {
    return standard_->get_accChildCount(count);
}
HRESULT ClientAccessible::get_accChild(VARIANT child, IDispatch** object) {
    return standard_->get_accChild(child, object);
}
HRESULT ClientAccessible::get_accName(VARIANT child, BSTR* name) {
    if (ChildOf(child) == CHILDID_SELF)
        if (TControl* c = Control(); c && !c->AccessibleName().empty())
            return ReturnText(c->AccessibleName(), name);
    return standard_->get_accName(child, name);
}
HRESULT ClientAccessible::get_accValue(VARIANT child, BSTR* value) {
    return standard_->get_accValue(child, value);
}
HRESULT ClientAccessible::get_accDescription(VARIANT child, BSTR* text) {
    return standard_->get_accDescription(child, text);
}
HRESULT ClientAccessible::get_accRole(VARIANT child, VARIANT* role) {
    return standard_->get_accRole(child, role);
}
HRESULT ClientAccessible::get_accState(VARIANT child, VARIANT* state) {
    return standard_->get_accState(child, state);
}
HRESULT ClientAccessible::get_accHelp(VARIANT child, BSTR* help) {
    return standard_->get_accHelp(child, help);
}
HRESULT ClientAccessible::get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) {
    return standard_->get_accHelpTopic(file, child, topic);
}
HRESULT ClientAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
    return standard_->get_accKeyboardShortcut(child, shortcut);
}
HRESULT ClientAccessible::get_accFocus(VARIANT* child) {
    return standard_->get_accFocus(child);
}
HRESULT ClientAccessible::get_accSelection(VARIANT* children) {
    return standard_->get_accSelection(children);
}
HRESULT ClientAccessible::get_accDefaultAction(VARIANT child, BSTR* action) {
    return standard_->get_accDefaultAction(child, action);
}
HRESULT ClientAccessible::accSelect(LONG flags, VARIANT child) {
    return standard_->accSelect(flags, child);
}
HRESULT ClientAccessible::accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                      VARIANT child) {
    return standard_->accLocation(left, top, width, height, child);
}
HRESULT ClientAccessible::accNavigate(LONG direction, VARIANT start, VARIANT* end) {
    return standard_->accNavigate(direction, start, end);
}
HRESULT ClientAccessible::accHitTest(LONG left, LONG top, VARIANT* child) {
    return standard_->accHitTest(left, top, child);
}
HRESULT ClientAccessible::accDoDefaultAction(VARIANT child) {
    return standard_->accDoDefaultAction(child);
}
HRESULT ClientAccessible::put_accName(VARIANT child, BSTR name) {
    return standard_->put_accName(child, name);
}
HRESULT ClientAccessible::put_accValue(VARIANT child, BSTR value) {
    return standard_->put_accValue(child, value);
}

namespace {

// The layer's own drawn windows tell what they are: a label is static text
// (a link where a click on it opens something), a group box a grouping of
// the controls in it; each is named by its text.
class DrawnAccessible final : public ClientAccessible {
public:
    DrawnAccessible(HWND window, IAccessible* standard, LONG role)
        : ClientAccessible(window, standard), role_(role) {}

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (ChildOf(child) != CHILDID_SELF) return ClientAccessible::get_accName(child, name);
        TControl* c = Control();
        if (!c) return E_FAIL;
        return ReturnText(c->AccessibleName().empty() ? c->Caption() : c->AccessibleName(), name);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (ChildOf(child) != CHILDID_SELF) return ClientAccessible::get_accRole(child, role);
        if (!role) return E_POINTER;
        role->vt = VT_I4;
        role->lVal = role_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        const HRESULT hr = ClientAccessible::get_accState(child, state);
        if (SUCCEEDED(hr) && state && state->vt == VT_I4 && ChildOf(child) == CHILDID_SELF) {
            // Text to read, not a place for the keyboard's focus.
            state->lVal &= ~(STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);
            if (role_ == ROLE_SYSTEM_STATICTEXT) state->lVal |= STATE_SYSTEM_READONLY;
            if (role_ == ROLE_SYSTEM_LINK) state->lVal |= STATE_SYSTEM_LINKED;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (role_ != ROLE_SYSTEM_LINK || ChildOf(child) != CHILDID_SELF)
            return ClientAccessible::get_accDefaultAction(child, action);
        return ReturnText(u"Открыть", action);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (role_ != ROLE_SYSTEM_LINK || ChildOf(child) != CHILDID_SELF)
            return ClientAccessible::accDoDefaultAction(child);
        if (!Control()) return E_FAIL;
        // As the system's own objects do: the click comes from the message
        // loop, after the caller (another program, maybe) has its answer.
        const HWND w = Window();
        PostToMainThread([w] {
            if (TControl* c = IsWindow(w) ? ControlOf(w) : nullptr) c->Click();
        });
        return S_OK;
    }

private:
    LONG role_;
};

// The role the layer's own window tells, or 0 for a control the system draws.
LONG DrawnRole(const TControl* c) {
    if (dynamic_cast<const TLabel*>(c))
        return c->OnClick && c->Cursor() == crHandPoint ? ROLE_SYSTEM_LINK
                                                          : ROLE_SYSTEM_STATICTEXT;
    if (dynamic_cast<const TGroupBox*>(c)) return ROLE_SYSTEM_GROUPING;
    return 0;
}

} // namespace

bool AnswerGetObject(TControl* control, HWND window, WPARAM wParam, LPARAM lParam,
                     LRESULT& result) {
    if (static_cast<LONG>(lParam) != OBJID_CLIENT) return false;
    auto* list = dynamic_cast<TCheckListBox*>(control);
    const LONG role = DrawnRole(control);
    if (!list && !role && control->AccessibleName().empty()) return false;
    IAccessible* standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&standard))) ||
        !standard)
        return false;
    ClientAccessible* object = list   ? NewCheckListAccessible(window, standard)
                               : role ? new DrawnAccessible(window, standard, role)
                                      : new ClientAccessible(window, standard);
    standard->Release();
    result = LresultFromObject(__uuidof(IAccessible), wParam, object);
    object->Release();
    return true;
}

void NotifyAccessible(HWND window, DWORD event, LONG child) {
    if (window) NotifyWinEvent(event, window, OBJID_CLIENT, child);
}

void ShowAccessibleName(TControl* control) {
    NotifyAccessible(control->Handle(), EVENT_OBJECT_NAMECHANGE);
}

} // namespace vcl
