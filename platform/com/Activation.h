// Class activation and running objects. CoCreateInstance, GetActiveObject,
// RegisterActiveObject and RevokeActiveObject are the system's on Windows
// (platform/com/Types.h); the in-process class table below serves both.
//
// On Linux: CoCreateInstance looks at the in-process class table first (tests register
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

// Makes a new object of a class and answers it for riid (a counted reference).
using ClassFactoryFn = std::function<HRESULT(REFIID riid, void** ppv)>;
// Registers an in-process factory for clsid; the cookie revokes it. A later
// registration of the same class takes precedence until revoked. (On Windows
// the factory is registered with the system, CLSCTX_INPROC_SERVER, for the
// whole process.)
HRESULT CoRegisterClassFactory(REFCLSID clsid, ClassFactoryFn factory, DWORD* cookie);
HRESULT CoRevokeClassFactory(DWORD cookie);

// Has the system start the class's local server now, unless one runs, and
// returns at once: a program that asks for the object only later (once its
// window is made) lets the server start meanwhile, on the other processor.
// The program asks for the object as before; a server that cannot be started
// shows then, in that request's answer. On Windows it does nothing (COM has no
// start without a request that waits for it).
void CoStartLocalServerAhead(REFCLSID clsid);
