/*
 * Keeps a process-wide registry of in-process class factories and bus proxy factories, guarded by
 * one mutex, and uses it to create or find objects. CoCreateInstance first tries the newest
 * in-process factory for the class. Failing that, it asks the session bus to start the class's
 * service, resolves the service's current unique name and hands that name to the class's proxy
 * factory. GetActiveObject looks in the calling apartment's running-object table before it asks
 * the bus for a server that is already running. The running-object functions and object creation
 * need an initialized apartment; factory and proxy registration do not.
 */
#include "platform/com/Activation.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/com/Apartment.h"
#include "platform/com/linux/ApartmentState.h"
#include "platform/com/linux/BusConnection.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace {

struct ClassEntry {
    DWORD cookie;
    CLSID clsid;
    ClassFactoryFn factory;
};
struct ProxyEntry {
    CLSID clsid;
    BusProxyFactoryFn factory;
};

std::mutex gClassLock;
std::vector<ClassEntry> gClasses;
std::vector<ProxyEntry> gProxies;
// Starts at 1, so the 0 stored into a cookie on failure names no registration.
DWORD gNextCookie = 1;

bool FindFactory(REFCLSID clsid, ClassFactoryFn* out) {
    std::lock_guard<std::mutex> lock(gClassLock);
    // Searches newest first, so the latest factory registered for a CLSID shadows older ones, and
    // revoking it uncovers the earlier one.
    for (auto it = gClasses.rbegin(); it != gClasses.rend(); ++it)
        if (it->clsid == clsid) {
            *out = it->factory;
            return true;
        }
    return false;
}

BusProxyFactoryFn FindProxy(REFCLSID clsid) {
    std::lock_guard<std::mutex> lock(gClassLock);
    // There is at most one entry per CLSID, because CoRegisterBusProxy replaces an existing entry
    // in place.
    for (auto& p : gProxies)
        if (p.clsid == clsid) return p.factory;
    return nullptr;
}

// Asks the bus to start the class's server unless its name is owned already.
HRESULT StartService(combus::Connection& c, const std::string& name) {
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(c.Bus(), &m, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "StartServiceByName") < 0)
        return E_OUTOFMEMORY;
    // The arguments are the bus name and a flags word of 0.
    int r = sd_bus_message_append(m, "su", name.c_str(), 0u);
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const auto bound = CoGetCallTimeout();
    // The start time lets CallFailure tell a call that used up its whole bound from a peer that
    // left early.
    const auto t0 = std::chrono::steady_clock::now();
    if (r >= 0) r = c.Call(m, &err, &reply, bound);
    sd_bus_message_unref(m);
    HRESULT hr = S_OK;
    if (r < 0) {
        const char* en = sd_bus_error_is_set(&err) ? err.name : "";
        // When no error name is set, en is empty, so neither bus-error branch matches and
        // CallFailure decides from r and the clock.
        if (std::strcmp(en, SD_BUS_ERROR_SERVICE_UNKNOWN) == 0)
            hr = REGDB_E_CLASSNOTREG; // no service file names the class
        else if (std::strncmp(en, "org.freedesktop.DBus.Error.Spawn.", 33) == 0)
            hr = CO_E_SERVER_EXEC_FAILURE; // found, but it would not start or left at once
        else {
            hr = combus::CallFailure(r, &err, std::chrono::steady_clock::now() - t0, bound);
            // A start that outlives the call bound is reported as the server failing to start, not
            // as a timeout.
            if (hr == RPC_E_TIMEOUT) hr = CO_E_SERVER_EXEC_FAILURE;
        }
    } else {
        std::uint32_t result = 0;
        // The reply's uint32 result is read only to check that the reply is well formed; its value
        // is not used.
        if (sd_bus_message_read(reply, "u", &result) < 0) hr = RPC_E_INVALID_DATA;
    }
    sd_bus_error_free(&err);
    sd_bus_message_unref(reply);
    // Dispatches the messages that arrived while the blocking call waited.
    c.Drain();
    return hr;
}

} // namespace

// The cookie is zeroed before validation, so on any failure the caller sees 0. Registering the
// same CLSID twice is allowed, and each registration gets its own cookie.
HRESULT CoRegisterClassFactory(REFCLSID clsid, ClassFactoryFn factory, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!factory) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(gClassLock);
    const DWORD c = gNextCookie++;
    gClasses.push_back({c, clsid, std::move(factory)});
    *cookie = c;
    return S_OK;
}

// An unknown or already revoked cookie yields E_INVALIDARG.
HRESULT CoRevokeClassFactory(DWORD cookie) {
    std::lock_guard<std::mutex> lock(gClassLock);
    for (auto it = gClasses.begin(); it != gClasses.end(); ++it)
        if (it->cookie == cookie) {
            gClasses.erase(it);
            return S_OK;
        }
    return E_INVALIDARG;
}

void CoRegisterBusProxy(REFCLSID clsid, BusProxyFactoryFn factory) {
    std::lock_guard<std::mutex> lock(gClassLock);
    for (auto& p : gProxies)
        if (p.clsid == clsid) {
            p.factory = factory;
            return;
        }
    gProxies.push_back({clsid, factory});
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD ctx, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
    if (ctx & CLSCTX_INPROC_SERVER) {
        ClassFactoryFn factory;
        // The factory's HRESULT is returned as it is; a failing in-process factory does not fall
        // back to the local server.
        if (FindFactory(clsid, &factory)) return factory(riid, ppv);
    }
    if (!(ctx & CLSCTX_LOCAL_SERVER)) return REGDB_E_CLASSNOTREG;
    const BusProxyFactoryFn proxy = FindProxy(clsid);
    if (!proxy) return REGDB_E_CLASSNOTREG;
    HRESULT hr;
    auto conn = combus::ApartmentConnection(&hr);
    if (!conn) return hr;
    const std::string name = ClassBusName(clsid);
    if (FAILED(hr = StartService(*conn, name))) return hr;
    std::string owner;
    // Started, but gone again before we could reach it.
    if (FAILED(combus::GetNameOwner(*conn, name, &owner))) return CO_E_SERVER_EXEC_FAILURE;
    // The proxy gets the unique name, so its calls go to the connection that owns the name now and
    // not to a later owner of the well-known name.
    return proxy(owner.c_str(), riid, ppv);
}

void CoStartLocalServerAhead(REFCLSID clsid) {
    // A connection of its own, closed once the request is written: the bus
    // starts the server for a request whose sender has gone all the same, and
    // the apartment's connection is not opened any sooner for it. No reply is
    // asked for, so nothing waits for the server's start here.
    sd_bus* bus = nullptr;
    // Without a session bus this returns quietly; the caller learns of no failure.
    if (sd_bus_open_user(&bus) < 0 || !bus) return;
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(bus, &m, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "StartServiceByName") >= 0 &&
        sd_bus_message_append(m, "su", ClassBusName(clsid).c_str(), 0u) >= 0 &&
        sd_bus_message_set_expect_reply(m, 0) >= 0)
        sd_bus_send(bus, m, nullptr);
    sd_bus_message_unref(m);
    // Flushes before closing, so the queued request is written out first.
    sd_bus_flush_close_unref(bus);
}

// Only a server that already owns the class's bus name counts, because nothing is started here.
// Every bus failure, including a missing apartment connection, is reported as MK_E_UNAVAILABLE.
HRESULT GetActiveObject(REFCLSID clsid, void*, IUnknown** ppunk) {
    if (!ppunk) return E_POINTER;
    *ppunk = nullptr;
    auto* rot = combus::ApartmentRunningObjects();
    if (!rot) return CO_E_NOTINITIALIZED;
    for (auto& o : *rot)
        if (o.clsid == clsid) return o.obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppunk));
    const BusProxyFactoryFn proxy = FindProxy(clsid);
    if (!proxy) return MK_E_UNAVAILABLE;
    HRESULT hr;
    auto conn = combus::ApartmentConnection(&hr);
    if (!conn) return MK_E_UNAVAILABLE;
    std::string owner;
    if (FAILED(combus::GetNameOwner(*conn, ClassBusName(clsid), &owner))) return MK_E_UNAVAILABLE;
    return proxy(owner.c_str(), IID_IUnknown, reinterpret_cast<void**>(ppunk));
}

HRESULT RegisterActiveObject(IUnknown* punk, REFCLSID clsid, DWORD flags, DWORD* reg) {
    if (!reg) return E_POINTER;
    *reg = 0;
    if (!punk) return E_INVALIDARG;
    auto* rot = combus::ApartmentRunningObjects();
    if (!rot) return CO_E_NOTINITIALIZED;
    // A weak entry holds no reference, so the object must outlive its registration.
    const bool strong = (flags & ACTIVEOBJECT_WEAK) == 0;
    if (strong) punk->AddRef();
    const DWORD r = combus::NewRegistration();
    rot->push_back({r, clsid, punk, strong});
    *reg = r;
    return S_OK;
}

HRESULT RevokeActiveObject(DWORD reg, void*) {
    auto* rot = combus::ApartmentRunningObjects();
    if (!rot) return CO_E_NOTINITIALIZED;
    for (auto it = rot->begin(); it != rot->end(); ++it)
        if (it->registration == reg) {
            // The entry is copied before erase invalidates the iterator. Release runs only after
            // removal, so a Release that touches the table finds the entry already gone.
            const auto o = *it;
            rot->erase(it);
            if (o.strong) o.obj->Release();
            return S_OK;
        }
    return E_INVALIDARG;
}
