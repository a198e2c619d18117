// The host's automation interface as this system declares it: identities, the
// dual interface ITrassantAutomation expanded from Trassant_tlb.def, and the
// event identifiers.
#pragma once

#include "platform/com/TComInterface.h"
#include "platform/com/Types.h"

namespace Trassant_tlb {

// Our own fixed identities of the host's type library, class and interfaces.
// The class id also names the host's bus name (see the transport).
inline constexpr GUID LIBID_Trassant = {
    0x6A1D3C2E, 0x5B74, 0x4F08, {0x9C, 0x1E, 0x2D, 0x7B, 0x4A, 0x8E, 0x3F, 0x10}};
inline constexpr GUID CLSID_TrassantAutomation = {
    0xB3E2A9D4, 0x71C5, 0x4E6F, {0x8A, 0x2B, 0x5C, 0x9D, 0x0E, 0x1F, 0x2A, 0x37}};
inline constexpr GUID IID_ITrassantAutomation = {
    0xD84F1B26, 0x3A9C, 0x4D5E, {0xB7, 0x16, 0x0F, 0x2E, 0x8C, 0x4A, 0x9B, 0x53}};
inline constexpr GUID DIID_ITrassantAutomationEvents = {
    0xE5C7A1B9, 0x2D48, 0x4F3A, {0x9E, 0x60, 0x7B, 0x1C, 0x3D, 0x5F, 0x8A, 0x24}};

// Dispatch identifiers of ITrassantAutomationEvents.
enum : DISPID {
    DISPID_OnChangeCarsLists = 201,
    DISPID_OnReceiveOnlineData = 202,
    DISPID_OnCloseServer = 203,
    DISPID_OnChangeParameters = 204,
    DISPID_OnEndComputing = 205,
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
// vtable slot of entry n is n + 7.
struct ITrassantAutomation : IDispatch {
#define TRASSANT_PROP_RO(number, name, type) virtual HRESULT get_##name(type* Value) = 0;
#define TRASSANT_PROP_RW(number, name, type)                                                      \
    virtual HRESULT get_##name(type* Value) = 0;                                                  \
    virtual HRESULT set_##name(type Value) = 0;
#define TRASSANT_METHOD(number, name, arity, params)                                              \
    virtual HRESULT name(TRASSANT_PARAMS(arity, params)) = 0;
#include "host/Trassant_tlb.def"

protected:
    ~ITrassantAutomation() = default;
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
