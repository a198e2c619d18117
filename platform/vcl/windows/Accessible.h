// Private to the window layer's Windows backend: what assistive technology (a
// screen reader) reads of a control. Where the system's own object for the
// control's client area does not tell enough (a name the caption does not
// give, the check list's rows drawn here), the control answers WM_GETOBJECT
// with an object of its own, which leaves to the system's object everything it
// does not change.
#pragma once

#include <oleacc.h>

#include "platform/com/windows/ComObject.h"
#include "platform/vcl/windows/Win32.h"

class TCheckListBox;

namespace vcl {

// WM_GETOBJECT for the control's client area: true with the object in
// `result`; false leaves the message to the system.
bool AnswerGetObject(TControl* control, HWND window, WPARAM wParam, LPARAM lParam,
                     LRESULT& result);

// Tells listeners of a change of the control's object (CHILDID_SELF) or of
// one of its parts (a list's row: its index + 1).
void NotifyAccessible(HWND window, DWORD event, LONG child = CHILDID_SELF);

// The client object of a control: the system's object for the window, with
// the control's name. What a kind of control tells otherwise, it overrides,
// and leaves the rest to this. Every call first finds the control from the
// window: a screen reader may hold the object after the window has gone.
class ClientAccessible : public TComObject<IAccessible, __uuidof(IAccessible), IID_IDispatch> {
public:
    ClientAccessible(HWND window, IAccessible* standard);
    ~ClientAccessible() override;

    // IDispatch: the interface is read through its own methods only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override;

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override;
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override;
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override;
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override;
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override;
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override;
    HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override;
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

protected:
    // The control, or none once its window has gone.
    TControl* Control() const;
    HWND Window() const { return window_; }
    IAccessible* Standard() const { return standard_; }
    // The child a VARIANT names: CHILDID_SELF, a part's id, or -1 when it
    // names none (not a VT_I4).
    static LONG ChildOf(const VARIANT& child);

private:
    HWND window_;
    IAccessible* standard_;
};

// A text for assistive technology (the caller frees it, as COM's rules say).
HRESULT ReturnText(const UnicodeString& text, BSTR* out);

// The check list's object (CheckListAccessible.cpp): the list and its rows.
ClientAccessible* NewCheckListAccessible(HWND window, IAccessible* standard);

} // namespace vcl
