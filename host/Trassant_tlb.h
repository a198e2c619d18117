// The host's automation interface as this system declares it: identities, the
// dual interface ITrassantAutomation expanded from Trassant_tlb.def, and the
// event identifiers.
#pragma once

#include "host/TrassantIds.h"
#include "platform/com/TComInterface.h"
#include "platform/com/Types.h"

namespace Trassant_tlb {

// The identities of the host's type library, class and interfaces: build
// settings (TRASSANT_LIBID ... in CMakeLists.txt), our stand-in's by default.
// On Linux the class id also names the host's bus name (see the transport).
inline constexpr GUID LIBID_Trassant = TRASSANT_LIBID_INIT;
inline constexpr GUID CLSID_TrassantAutomation = TRASSANT_CLSID_INIT;
inline constexpr GUID IID_ITrassantAutomation = TRASSANT_IID_INIT;
inline constexpr GUID DIID_ITrassantAutomationEvents = TRASSANT_DIID_INIT;

// Dispatch identifiers of ITrassantAutomationEvents.
enum : DISPID {
#define TRASSANT_EVENT(dispid, name) DISPID_##name = dispid,
#include "host/Trassant_tlb.def"
};

} // namespace Trassant_tlb

// Parameter lists of the table's methods: TRASSANT_PARAMS(2, (BSTR, LONG)) gives
// "BSTR p1, LONG p2" and TRASSANT_ARGS(2) gives "p1, p2".
#define TRASSANT_CAT_(a, b) a##b
#define TRASSANT_CAT(a, b) TRASSANT_CAT_(a, b)
#define TRASSANT_P_0()
#define TRASSANT_P_1(a) a p1
#define TRASSANT_P_2(a, b) a p1, b p2
#define TRASSANT_P_3(a, b, c) a p1, b p2, c p3
#define TRASSANT_P_4(a, b, c, d) a p1, b p2, c p3, d p4
#define TRASSANT_P_5(a, b, c, d, e) a p1, b p2, c p3, d p4, e p5
#define TRASSANT_P_6(a, b, c, d, e, f) a p1, b p2, c p3, d p4, e p5, f p6
#define TRASSANT_P_7(a, b, c, d, e, f, g) a p1, b p2, c p3, d p4, e p5, f p6, g p7
#define TRASSANT_P_8(a, b, c, d, e, f, g, h) a p1, b p2, c p3, d p4, e p5, f p6, g p7, h p8
#define TRASSANT_P_9(a, b, c, d, e, f, g, h, i)                                                   \
    a p1, b p2, c p3, d p4, e p5, f p6, g p7, h p8, i p9
#define TRASSANT_P_10(a, b, c, d, e, f, g, h, i, j)                                               \
    a p1, b p2, c p3, d p4, e p5, f p6, g p7, h p8, i p9, j p10
#define TRASSANT_PARAMS(arity, params) TRASSANT_CAT(TRASSANT_P_, arity) params
#define TRASSANT_A_0
#define TRASSANT_A_1 p1
#define TRASSANT_A_2 p1, p2
#define TRASSANT_A_3 p1, p2, p3
#define TRASSANT_A_4 p1, p2, p3, p4
#define TRASSANT_A_5 p1, p2, p3, p4, p5
#define TRASSANT_A_6 p1, p2, p3, p4, p5, p6
#define TRASSANT_A_7 p1, p2, p3, p4, p5, p6, p7
#define TRASSANT_A_8 p1, p2, p3, p4, p5, p6, p7, p8
#define TRASSANT_A_9 p1, p2, p3, p4, p5, p6, p7, p8, p9
#define TRASSANT_A_10 p1, p2, p3, p4, p5, p6, p7, p8, p9, p10
#define TRASSANT_ARGS(arity) TRASSANT_CAT(TRASSANT_A_, arity)
// "(BSTR, LONG)" -> "BSTR, LONG"
#define TRASSANT_UNPAREN_(...) __VA_ARGS__
#define TRASSANT_TYPES(params) TRASSANT_UNPAREN_ params

namespace Trassant_tlb {

// The host's dual interface. Entries are pure virtual in table order, so the
// vtable slot of entry n is n + 7; on Windows IDispatch is the system's and
// the entries have its calling convention.
struct ITrassantAutomation : IDispatch {
#define TRASSANT_PROP_RO(number, name, type)                                                      \
    virtual HRESULT STDMETHODCALLTYPE get_##name(type* Value) = 0;
#define TRASSANT_PROP_RW(number, name, type)                                                      \
    virtual HRESULT STDMETHODCALLTYPE get_##name(type* Value) = 0;                                \
    virtual HRESULT STDMETHODCALLTYPE set_##name(type Value) = 0;
#define TRASSANT_METHOD(number, name, arity, params)                                              \
    virtual HRESULT STDMETHODCALLTYPE name(TRASSANT_PARAMS(arity, params)) = 0;
#include "host/Trassant_tlb.def"

protected:
    ~ITrassantAutomation() = default;
};

// The host's event interface: a dispinterface, so its notifications arrive
// through IDispatch::Invoke by dispatch identifier, with no slots of its own.
struct ITrassantAutomationEvents : IDispatch {
protected:
    ~ITrassantAutomationEvents() = default;
};

using ITrassantAutomationPtr = TComInterface<ITrassantAutomation, &IID_ITrassantAutomation>;

// Counts of the table, held by the compiler.
struct EntryCounts {
    int readOnly = 0, readWrite = 0, methods = 0, entries = 0;
};
constexpr EntryCounts CountEntries() {
    EntryCounts c;
#define TRASSANT_PROP_RO(number, name, type) ++c.readOnly, c.entries += 1;
#define TRASSANT_PROP_RW(number, name, type) ++c.readWrite, c.entries += 2;
#define TRASSANT_METHOD(number, name, arity, params) ++c.methods, c.entries += 1;
#include "host/Trassant_tlb.def"
    return c;
}
// Every entry's number is its position: the numbers run 1, 2, ... without a gap.
constexpr bool NumbersInOrder() {
    int next = 1;
    bool ok = true;
#define TRASSANT_PROP_RO(number, name, type) ok = ok && (number == next), next += 1;
#define TRASSANT_PROP_RW(number, name, type) ok = ok && (number == next), next += 2;
#define TRASSANT_METHOD(number, name, arity, params) ok = ok && (number == next), next += 1;
#include "host/Trassant_tlb.def"
    return ok && next == 223;
}
static_assert(CountEntries().readOnly == 161);
static_assert(CountEntries().readWrite == 19);
static_assert(CountEntries().methods == 23);
static_assert(CountEntries().entries == 222);
static_assert(NumbersInOrder());

} // namespace Trassant_tlb
