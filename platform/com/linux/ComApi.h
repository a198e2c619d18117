// The platform's COM as this layer gives it on Linux: the types, the HRESULT
// codes, the interface ids, BSTR and VARIANT handling, connection points,
// apartments and activation (on Windows the system's headers declare these),
// and at the end this layer's own additions for the bus transport. Interface
// "long" is 32 bits (C++ long is 64 here); texts are UTF-16 code units.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// The interfaces' calling convention: one convention here.
#define STDMETHODCALLTYPE

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using UINT = unsigned int;
using DOUBLE = double;
using DISPID = LONG;
using LCID = DWORD;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;   // points at the first unit; the byte length sits in the 4 bytes before
using LPOLESTR = OLECHAR*;
using LPVOID = void*;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

using VARTYPE = std::uint16_t;
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_VARIANT = 12,
    VT_ARRAY = 0x2000,
};

struct SAFEARRAY;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        LONG lVal;
        double dblVal;
        BSTR bstrVal;
        HRESULT scode;
        SAFEARRAY* parray;
    };
};
using VARIANTARG = VARIANT;

struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO;
struct ITypeInfo;

// Slot order is the platform's: QueryInterface, AddRef, Release. No virtual
// destructor: it would add slots and shift every entry after it.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Slots 3 to 6 after IUnknown's three.
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;

protected:
    ~IDispatch() = default;
};

// A negative HRESULT is a failure.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202);
inline constexpr HRESULT MK_E_UNAVAILABLE = static_cast<HRESULT>(0x800401E3);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);
inline constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);
inline constexpr HRESULT RPC_E_SERVERFAULT = static_cast<HRESULT>(0x80010105);
inline constexpr HRESULT RPC_E_INVALID_DATA = static_cast<HRESULT>(0x8001010F);
inline constexpr HRESULT RPC_E_TIMEOUT = static_cast<HRESULT>(0x8001011F);
inline constexpr HRESULT RPC_E_WRONG_THREAD = static_cast<HRESULT>(0x8001010E);
inline constexpr HRESULT RPC_E_SERVER_DIED = static_cast<HRESULT>(0x80010007);
inline constexpr HRESULT RPC_E_SERVER_UNAVAILABLE = static_cast<HRESULT>(0x800706BA); // RPC server unavailable
inline constexpr HRESULT RPC_E_CALL_FAILED = static_cast<HRESULT>(0x800706BE);        // remote call failed
inline constexpr HRESULT RPC_E_CALL_CANCELED = static_cast<HRESULT>(0x80010002);
inline constexpr HRESULT RPC_E_CALL_COMPLETE = static_cast<HRESULT>(0x80010117);
inline constexpr HRESULT CO_E_CANCEL_DISABLED = static_cast<HRESULT>(0x80010140);

// ---- Interface ids ---------------------------------------------------------

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// ---- GUIDs and BSTRs --------------------------------------------------------

// The registry form as UTF-16 into buf, terminator included. Returns the number of
// units written (39), or 0 when cchMax is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buf, int cchMax);

BSTR SysAllocString(const OLECHAR* text);
// Copies len units (text may be null: the units are then zero). Inner NULs are kept.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// ---- VARIANTs --------------------------------------------------------------

void VariantInit(VARIANT* v);
// Frees what the VARIANT owns (a BSTR) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// Deep copy: a BSTR is duplicated.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

// ---- Connection points -----------------------------------------------------

struct IEnumConnections;
struct IEnumConnectionPoints;
struct IConnectionPointContainer;

// Slots in the platform's order.
struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* piid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppcpc) = 0;
    // Asks the sink for the point's interface (then IDispatch) and keeps it;
    // the cookie (never 0) undoes it.
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie that is not advised.
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    // CONNECT_E_NOCONNECTION when the object has no point for riid.
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// Flags of IDispatch::Invoke.
enum : WORD { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4 };

// ---- Apartments, activation, running objects ------------------------------

// S_OK on the first entry of the thread, S_FALSE on a nested one. The bus
// connection opens on first use (activation, running-object lookup, a proxy).
HRESULT CoInitialize(void* reserved);
// Leaves one level; the last one releases the apartment's running objects and
// closes its bus connection. Proxies still alive then answer RPC_E_DISCONNECTED.
void CoUninitialize();

enum : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
    CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER,
};
enum : DWORD { ACTIVEOBJECT_STRONG = 0, ACTIVEOBJECT_WEAK = 1 };

// ---- Cancelling a call ------------------------------------------------------

// The calling thread's identifier, as CoCancelCall takes it.
DWORD GetCurrentThreadId();
// Lets other threads give up this thread's outgoing calls (CoCancelCall).
HRESULT CoEnableCallCancellation(void* reserved);
HRESULT CoDisableCallCancellation(void* reserved);
// Gives up the call that thread `threadId` is waiting for: the call returns
// RPC_E_CALL_CANCELED at once, and the server's late answer is dropped. Over
// the bus the waiting apartment's connection is closed for it, so the server
// sees its client leave (and gives up what it did for it); the thread's later
// calls on that connection fail as disconnected. RPC_E_CALL_COMPLETE when the
// thread waits for no call, CO_E_CANCEL_DISABLED when it has not enabled
// cancellation. The timeout is not used: the call is given up at once.
HRESULT CoCancelCall(DWORD threadId, ULONG timeoutSeconds);

// ---- This layer's own, for the bus transport (Linux only) ------------------

// The session-bus name under which the local server of a class is registered:
// "org.trassant.Automation.C" followed by the class id's 32 hex digits.
std::string ClassBusName(REFCLSID clsid);

// The bound on every cross-process call (and on activation): a dead or hung host
// answers with a failure HRESULT within it. 30 s by default, so that a host's
// first start (building its demo database) or a long export fits; the
// environment variable TRASSANT_CALL_TIMEOUT_MS overrides the default, and tests
// may set it here. Process-wide.
std::chrono::milliseconds CoGetCallTimeout();
void CoSetCallTimeout(std::chrono::milliseconds bound);

// The unique bus name of the calling apartment's connection (opening it if need
// be), or "" outside an apartment or without a session bus. For diagnostics and
// tests.
std::string CoApartmentBusName();

// Makes the client proxy of an object served on the bus by the connection
// `owner` (a unique bus name) for the calling apartment, answered for riid.
using BusProxyFactoryFn = HRESULT (*)(const char* owner, REFIID riid, void** ppv);
// Names the proxy that reaches clsid's objects over the bus. Idempotent. Without
// one, bus activation of the class answers REGDB_E_CLASSNOTREG.
void CoRegisterBusProxy(REFCLSID clsid, BusProxyFactoryFn factory);

// ctx must include CLSCTX_INPROC_SERVER for the class table and CLSCTX_LOCAL_SERVER
// for the bus. Failures: CO_E_NOTINITIALIZED, CLASS_E_NOAGGREGATION (outer given),
// REGDB_E_CLASSNOTREG (no factory, no proxy or no service file),
// CO_E_SERVER_EXEC_FAILURE (the server did not start or left at once),
// RPC_E_TIMEOUT, RPC_E_SERVER_UNAVAILABLE (no session bus).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD ctx, REFIID riid, void** ppv);

// MK_E_UNAVAILABLE when neither the apartment nor the bus has one running.
HRESULT GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** ppunk);
// Strong registration holds a reference until revoked or the apartment ends.
HRESULT RegisterActiveObject(IUnknown* punk, REFCLSID clsid, DWORD flags, DWORD* reg);
HRESULT RevokeActiveObject(DWORD reg, void* reserved);
