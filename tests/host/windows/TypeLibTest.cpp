// The type library made from the entry table (widl) is what the system's
// marshaller carries the host's calls by: the dual interface must be a child
// of IDispatch with the table's entries in the table's slots, the event
// dispinterface the table's notifications, and the class both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Trassant_tlb.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/TComInterface.h"
#include "platform/rtl/Strings.h"

namespace {

using namespace Trassant_tlb;

using TypeLibPtr = TComInterface<ITypeLib, &IID_ITypeLib>;
using TypeInfoPtr = TComInterface<ITypeInfo, &IID_ITypeInfo>;

// Takes ownership of the BSTR and frees it after converting it to UTF-8. The length comes from
// SysStringLen rather than the terminating zero, and a null BSTR gives an empty string.
std::string Utf8(BSTR b) {
    std::string s = b ? ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b)))
                      : std::string();
    SysFreeString(b);
    return s;
}

// If GetDocumentation fails, the name stays null and comes back empty, so the slot check below
// reports that entry as misplaced instead of crashing.
std::string NameOf(ITypeInfo* info, MEMBERID id) {
    BSTR name = nullptr;
    info->GetDocumentation(id, &name, nullptr, nullptr, nullptr);
    return Utf8(name);
}

// What each slot of the vtable part must be, from the table.
struct Expected {
    std::string name;
    INVOKEKIND kind;
    MEMBERID id;
    short params;
    VARTYPE type; // of the value, or of the first parameter of a method (VT_EMPTY: none)
};

// Maps a type word from the entry table to the VARTYPE the library should hold. Only BSTR, LONG
// and DOUBLE are named; any other word, such as VARIANT, falls to VT_VARIANT.
VARTYPE TypeOf(const char* word) {
    const std::string w = word;
    return w == "BSTR" ? VT_BSTR : w == "LONG" ? VT_I4 : w == "DOUBLE" ? VT_R8 : VT_VARIANT;
}

// TRASSANT_FIRST pastes the parenthesized parameter list after TRASSANT_FIRST_ so that its first
// element is stringized. A list written (LONG, BSTR) gives "LONG" "", which joins to "LONG".
#define TRASSANT_FIRST_(first, ...) #first
#define TRASSANT_FIRST(params) TRASSANT_FIRST_ params ""
// Expands the entry table in its own order, which is the order the slots must have. A read-write
// property takes two slots with the same id: the get first, then the put. A method's expected type
// is that of its first parameter, or VT_EMPTY when it has none.
std::vector<Expected> TableSlots() {
    std::vector<Expected> slots;
#define TRASSANT_PROP_RO(number, name, type)                                                      \
    slots.push_back({#name, INVOKE_PROPERTYGET, number, 1, TypeOf(#type)});
#define TRASSANT_PROP_RW(number, name, type)                                                      \
    slots.push_back({#name, INVOKE_PROPERTYGET, number, 1, TypeOf(#type)});                     \
    slots.push_back({#name, INVOKE_PROPERTYPUT, number, 1, TypeOf(#type)});
#define TRASSANT_METHOD(number, name, arity, params)                                              \
    slots.push_back({#name, INVOKE_FUNC, number, arity,                                           \
                     arity ? TypeOf(TRASSANT_FIRST(params)) : VARTYPE(VT_EMPTY)});
#include "host/Trassant_tlb.def"
    return slots;
}

// REGKIND_NONE loads the built library from its path without registering it, so each test reads
// exactly the file the build made.
class TypeLib : public ::testing::Test {
protected:
    void SetUp() override {
        const std::u16string path = FromUtf8(TRASSANT_TLB_PATH);
        ASSERT_EQ(LoadTypeLibEx(reinterpret_cast<LPCOLESTR>(path.c_str()), REGKIND_NONE, &lib_),
                  S_OK)
            << TRASSANT_TLB_PATH;
    }
    // On failure this records a non-fatal failure and returns an empty pointer; callers ASSERT on
    // it before use.
    TypeInfoPtr Info(REFGUID guid) {
        TypeInfoPtr info;
        EXPECT_EQ(lib_->GetTypeInfoOfGuid(guid, &info), S_OK) << GuidToString(guid);
        return info;
    }

    TypeLibPtr lib_;
};

TEST_F(TypeLib, IsTheBuildsLibrary) {
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(GuidToString(attr->guid), GuidToString(LIBID_Trassant));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    lib_->ReleaseTLibAttr(attr);
}

TEST_F(TypeLib, DualInterfaceIsAChildOfIDispatchWithTheTablesEntriesInItsSlots) {
    TypeInfoPtr dispatchSide = Info(IID_ITrassantAutomation);
    ASSERT_TRUE(dispatchSide);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(dispatchSide->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    dispatchSide->ReleaseTypeAttr(attr);

    // The vtable side of the dual interface.
    HREFTYPE ref = 0;
    // Index -1 on a dual dispinterface gives the vtable interface it is paired with, whose
    // functions carry the slot offsets.
    ASSERT_EQ(dispatchSide->GetRefTypeOfImplType(-1, &ref), S_OK);
    TypeInfoPtr vtable;
    ASSERT_EQ(dispatchSide->GetRefTypeInfo(ref, &vtable), S_OK);
    ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    EXPECT_EQ(attr->cFuncs, 222);
    // The first 7 slots are IUnknown's 3 and IDispatch's 4. On a 64-bit build this is (7 + 222) *
    // 8 = 1832 bytes.
    EXPECT_EQ(attr->cbSizeVft, (7 + 222) * sizeof(void*));
    EXPECT_EQ(attr->cImplTypes, 1);
    vtable->ReleaseTypeAttr(attr);

    // Its parent is the system's IDispatch, found by its GUID: without it the
    // marshaller has no proxy for the interface.
    ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &ref), S_OK);
    TypeInfoPtr parent;
    ASSERT_EQ(vtable->GetRefTypeInfo(ref, &parent), S_OK);
    ASSERT_EQ(parent->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(GuidToString(attr->guid), GuidToString(IID_IDispatch));
    parent->ReleaseTypeAttr(attr);

    const std::vector<Expected> slots = TableSlots();
    ASSERT_EQ(slots.size(), 222u);
    std::string misplaced;
    // Mismatches are collected by name instead of asserted one by one, so a single run lists every
    // wrong slot.
    for (UINT i = 0; i < slots.size(); ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(vtable->GetFuncDesc(i, &f), S_OK);
        const Expected& e = slots[i];
        // Parameters passed by pointer are compared by the type they point to. For example, a
        // property get's [out, retval] LONG* counts as LONG, matching TypeOf("LONG").
        const VARTYPE first =
            f->cParams == 0 ? VARTYPE(VT_EMPTY)
            : f->lprgelemdescParam[0].tdesc.vt == VT_PTR
                ? f->lprgelemdescParam[0].tdesc.lptdesc->vt
                : f->lprgelemdescParam[0].tdesc.vt;
        // Slot i must sit at byte offset (7 + i) * pointer size, e.g. 56 for i = 0 on 64-bit, and
        // every entry must return HRESULT.
        if (NameOf(vtable, f->memid) != e.name || f->invkind != e.kind || f->memid != e.id ||
            f->oVft != static_cast<short>((7 + i) * sizeof(void*)) || f->cParams != e.params ||
            first != e.type || f->elemdescFunc.tdesc.vt != VT_HRESULT)
            misplaced += e.name + " ";
        vtable->ReleaseFuncDesc(f);
    }
    EXPECT_EQ(misplaced, "");
}

TEST_F(TypeLib, EventsAndClassAreTheTables) {
    TypeInfoPtr events = Info(DIID_ITrassantAutomationEvents);
    ASSERT_TRUE(events);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    const WORD count = attr->cFuncs;
    events->ReleaseTypeAttr(attr);
    std::vector<std::pair<MEMBERID, std::string>> seen, expected;
#define TRASSANT_EVENT(dispid, name) expected.push_back({dispid, #name});
#include "host/Trassant_tlb.def"
    for (UINT i = 0; i < count; ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(events->GetFuncDesc(i, &f), S_OK);
        // IDispatch's own members come first in a dispinterface's list.
        if (f->memid >= 0x60000000 && f->memid < 0x60020000) {
            events->ReleaseFuncDesc(f);
            continue;
        }
        seen.push_back({f->memid, NameOf(events, f->memid)});
        events->ReleaseFuncDesc(f);
    }
    // Both the order and the names of the notifications must match the table exactly, not just the
    // set.
    EXPECT_EQ(seen, expected);

    TypeInfoPtr coclass = Info(CLSID_TrassantAutomation);
    ASSERT_TRUE(coclass);
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    ASSERT_EQ(attr->cImplTypes, 2);
    coclass->ReleaseTypeAttr(attr);
    // Both implemented types must be defaults. The one flagged as source must be the event
    // dispinterface and the other the dual interface.
    for (UINT i = 0; i < 2; ++i) {
        INT flags = 0;
        HREFTYPE ref = 0;
        ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
        ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
        TypeInfoPtr impl;
        ASSERT_EQ(coclass->GetRefTypeInfo(ref, &impl), S_OK);
        ASSERT_EQ(impl->GetTypeAttr(&attr), S_OK);
        const bool source = flags & IMPLTYPEFLAG_FSOURCE;
        EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
        EXPECT_EQ(GuidToString(attr->guid),
                  GuidToString(source ? DIID_ITrassantAutomationEvents : IID_ITrassantAutomation));
        impl->ReleaseTypeAttr(attr);
    }
}

} // namespace
