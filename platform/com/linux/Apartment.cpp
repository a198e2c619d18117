/*
 * Holds each thread's apartment: a nesting count, a lazily opened session-bus connection and a
 * running-object table. CoInitialize and CoUninitialize must be balanced. The last CoUninitialize
 * releases the table's strong references and closes the connection. The call timeout is
 * process-wide; it is resolved once from the environment or set explicitly.
 */
#include "platform/com/Apartment.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/com/linux/ApartmentState.h"
#include "platform/com/linux/BusConnection.h"
#include "platform/com/HResult.h"

namespace combus {
namespace {

struct Apartment {
    int level = 0;
    bool connTried = false;
    std::shared_ptr<Connection> conn;
    std::vector<RunningObject> rot;

    ~Apartment() { Leave(); }
    void Leave() {
        std::vector<RunningObject> old;
        // The table is swapped out first, so Release callbacks that look at it see it empty.
        old.swap(rot);
        for (auto& o : old)
            if (o.strong) o.obj->Release();
        if (conn) conn->Close();
        conn.reset();
        connTried = false;
    }
};

thread_local Apartment tApartment;
std::atomic<DWORD> gNextRegistration{1};
std::atomic<long long> gCallTimeoutMs{-1};

} // namespace

std::shared_ptr<Connection> ApartmentConnection(HRESULT* hr) {
    Apartment& a = tApartment;
    if (a.level == 0) {
        *hr = CO_E_NOTINITIALIZED;
        return nullptr;
    }
    // The connection is reopened when it is absent, closed by this layer, or reported not open by
    // sd-bus.
    if (!a.conn || a.conn->Closed() || sd_bus_is_open(a.conn->Bus()) <= 0) {
        // A bus that was not there a moment ago (or went away and came back)
        // may be there now. Proxies made on the old connection keep failing;
        // new ones get the new connection.
        a.conn = Connection::Open(hr);
        if (!a.conn) return nullptr;
    }
    *hr = S_OK;
    return a.conn;
}

std::vector<RunningObject>* ApartmentRunningObjects() {
    Apartment& a = tApartment;
    return a.level > 0 ? &a.rot : nullptr;
}

DWORD NewRegistration() { return gNextRegistration++; }

} // namespace combus

HRESULT CoInitialize(void*) {
    // The first call returns S_OK and nested calls return S_FALSE; each call needs a matching
    // CoUninitialize.
    return combus::tApartment.level++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    auto& a = combus::tApartment;
    // Extra calls beyond the nesting count are ignored.
    if (a.level == 0) return;
    if (--a.level == 0) a.Leave();
}

bool CoIsInitialized() { return combus::tApartment.level > 0; }

std::chrono::milliseconds CoGetCallTimeout() {
    long long ms = combus::gCallTimeoutMs.load();
    // -1 means not yet resolved. With TRASSANT_CALL_TIMEOUT_MS=5000 the bound is 5000 ms; with
    // "5s", "0" or no variable it is 30000 ms. The compare-exchange lets a concurrent
    // CoSetCallTimeout win over this default.
    if (ms < 0) {
        ms = 30000;
        if (const char* env = std::getenv("TRASSANT_CALL_TIMEOUT_MS")) {
            char* end = nullptr;
            const long long v = std::strtoll(env, &end, 10);
            if (end != env && *end == 0 && v > 0) ms = v;
        }
        long long expected = -1;
        combus::gCallTimeoutMs.compare_exchange_strong(expected, ms);
        ms = combus::gCallTimeoutMs.load();
    }
    return std::chrono::milliseconds(ms);
}

void CoSetCallTimeout(std::chrono::milliseconds bound) {
    // Zero or negative bounds become 1 ms, so the -1 sentinel never returns and the environment is
    // not read again.
    combus::gCallTimeoutMs = bound.count() > 0 ? bound.count() : 1;
}

std::string CoApartmentBusName() {
    HRESULT hr;
    auto c = combus::ApartmentConnection(&hr);
    if (!c) return {};
    const char* name = nullptr;
    if (sd_bus_get_unique_name(c->Bus(), &name) < 0 || !name) return {};
    return name;
}

int CoProcessPendingMessages() {
    auto& a = combus::tApartment;
    // Never opens a connection; without one there is nothing to dispatch.
    if (a.level == 0 || !a.conn) return 0;
    return a.conn->Drain();
}
