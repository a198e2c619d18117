// Class activation and running objects.
//
// CoCreateInstance looks at the in-process class table first (tests register
// factories there), then asks the session bus to start the class's local server
// (a D-Bus .service file under the class's bus name, see ClassBusName) and hands
// back the bus proxy registered for the class.
//
// GetActiveObject looks at the apartment's running-object table first, then asks
// the bus whether the class's bus name has an owner.
//
// Scope: the class table is process-wide (a factory is called on the thread that
// asks and makes its object there); the running-object table is per apartment,
// since an in-process object must not be handed to another thread. Objects are
// shared across threads only through the bus, where each apartment gets its own
// proxy on its own connection.
#pragma once

#include <functional>

#include "platform/com/Types.h"

enum : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
    CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER,
};
enum : DWORD { ACTIVEOBJECT_STRONG = 0, ACTIVEOBJECT_WEAK = 1 };

// Makes a new object of a class and answers it for riid (a counted reference).
using ClassFactoryFn = std::function<HRESULT(REFIID riid, void** ppv)>;
// Registers an in-process factory for clsid; the cookie revokes it. A later
// registration of the same class takes precedence until revoked.
HRESULT CoRegisterClassFactory(REFCLSID clsid, ClassFactoryFn factory, DWORD* cookie);
HRESULT CoRevokeClassFactory(DWORD cookie);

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
