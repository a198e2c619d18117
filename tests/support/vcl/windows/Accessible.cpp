// AccessibleObjectFromWindow, as a screen reader asks a window.
#include "tests/support/vcl/windows/AccessibleWindow.h"

#include <oleacc.h>

#include "platform/vcl/Controls.h"

namespace vcltest {

namespace {

// Uses the same words as the Qt version, with "client" added; any other role becomes "role "
// followed by its number.
std::string RoleWord(LONG role) {
    switch (role) {
    case ROLE_SYSTEM_LIST: return "list";
    case ROLE_SYSTEM_LISTITEM: return "list item";
    case ROLE_SYSTEM_CHECKBUTTON: return "check box";
    case ROLE_SYSTEM_PUSHBUTTON: return "push button";
    case ROLE_SYSTEM_RADIOBUTTON: return "radio button";
    case ROLE_SYSTEM_COMBOBOX: return "combo box";
    case ROLE_SYSTEM_PROGRESSBAR: return "progress bar";
    case ROLE_SYSTEM_STATICTEXT: return "label";
    case ROLE_SYSTEM_LINK: return "link";
    case ROLE_SYSTEM_GROUPING: return "grouping";
    case ROLE_SYSTEM_SPINBUTTON: return "spin box";
    case ROLE_SYSTEM_CLIENT: return "client";
    default: return "role " + std::to_string(role);
    }
}

// Takes ownership of the BSTR and frees it; null gives an empty string. The first call measures
// the UTF-8 length and the second one writes the text.
std::string Utf8(BSTR s) {
    if (!s) return {};
    const int n = static_cast<int>(SysStringLen(s));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, s, n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, n, out.data(), bytes, nullptr, nullptr);
    SysFreeString(s);
    return out;
}

// Reads one element: CHILDID_SELF is the object itself, and ids 1 to n are its simple children. A
// property whose call fails, or a role or state of another variant type, keeps its default.
// checkable comes from the role alone.
AccessibleNode Read(IAccessible* a, LONG id) {
    AccessibleNode node;
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(a->get_accRole(child, &v)) && v.vt == VT_I4) node.role = RoleWord(v.lVal);
    VariantClear(&v);
    BSTR text = nullptr;
    if (SUCCEEDED(a->get_accName(child, &text))) node.name = Utf8(text);
    // Reset after Utf8 has freed the previous string.
    text = nullptr;
    if (SUCCEEDED(a->get_accDescription(child, &text))) node.description = Utf8(text);
    text = nullptr;
    if (SUCCEEDED(a->get_accDefaultAction(child, &text))) node.defaultAction = Utf8(text);
    if (SUCCEEDED(a->get_accState(child, &v)) && v.vt == VT_I4) {
        node.checked = (v.lVal & STATE_SYSTEM_CHECKED) != 0;
        node.focused = (v.lVal & STATE_SYSTEM_FOCUSED) != 0;
        node.selected = (v.lVal & STATE_SYSTEM_SELECTED) != 0;
    }
    VariantClear(&v);
    node.checkable = node.role == "check box";
    return node;
}

} // namespace

AccessibleNode ReadAccessible(TControl* control) {
    return ReadAccessibleWindow(control->Handle());
}

// CoUninitialize runs only when CoInitialize succeeded; S_FALSE, meaning already initialized,
// counts as success and needs the matching call. Children are read only for a list, by child ids 1
// to count.
AccessibleNode ReadAccessibleWindow(HWND window) {
    AccessibleNode node;
    const HRESULT com = CoInitialize(nullptr);
    IAccessible* a = nullptr;
    if (SUCCEEDED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                             __uuidof(IAccessible), reinterpret_cast<void**>(&a))) &&
        a) {
        node = Read(a, CHILDID_SELF);
        LONG count = 0;
        if (node.role == "list" && SUCCEEDED(a->get_accChildCount(&count)))
            for (LONG i = 1; i <= count; ++i)
                node.children.push_back(Read(a, i));
        // Releases the reference that AccessibleObjectFromWindow returned.
        a->Release();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return node;
}

} // namespace vcltest
