// Internal to platform/com: an apartment's session-bus connection over sd-bus,
// and the wire form of the interface's types. Nothing outside platform/com
// includes this.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/com/Types.h"

namespace combus {

class QtPump;

// One per apartment, used only on its thread. Proxies share it through
// shared_ptr so one that outlives its apartment finds it closed, not freed.
class Connection {
public:
    // Opens the session bus for the calling thread; null and *hr set on failure.
    static std::shared_ptr<Connection> Open(HRESULT* hr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sd_bus* Bus() const { return bus_; }
    bool Closed() const { return bus_ == nullptr || closePending_; }
    std::thread::id Thread() const { return thread_; }
    void Close();

    // A blocking call within the call bound. Returns sd_bus_call's result; the
    // messages that arrived meanwhile are dispatched after the call, by Drain().
    int Call(sd_bus_message* m, sd_bus_error* error, sd_bus_message** reply,
             std::chrono::milliseconds bound);
    // Dispatches what is queued (never recursively); returns the count.
    int Drain();
    // Drain() after a blocking call. What the call read besides its reply is
    // queued in sd-bus, and anything still on the socket wakes the event loop's
    // watch; so a connection the event loop watches, with nothing queued or
    // timed out, is only re-armed. That saves each call of a list fill the
    // watch's off/on (two wake-ups of the event loop) and a read that finds
    // nothing.
    int DrainAfterCall();
    // Re-arms the event loop's watch after the connection was used.
    void Rearm();
    // Hooks the connection into the thread's Qt event loop, if it has one and
    // is not hooked yet.
    void AttachEventLoop();

private:
    Connection() = default;
    sd_bus* bus_ = nullptr;
    std::thread::id thread_;
    bool dispatching_ = false;
    bool closePending_ = false;
    std::unique_ptr<QtPump> pump_;
};

// Maps a failed call to an HRESULT: a call that ran out its bound is
// RPC_E_TIMEOUT, a peer that went away during it RPC_E_DISCONNECTED.
HRESULT CallFailure(int r, const sd_bus_error* error, std::chrono::steady_clock::duration elapsed,
                    std::chrono::milliseconds bound);

// Wire form (see BusCall.h). Return sd-bus style results (< 0 failure).
int AppendValue(sd_bus_message* m, LONG v);
int AppendValue(sd_bus_message* m, DOUBLE v);
int AppendValue(sd_bus_message* m, BSTR v);
int AppendValue(sd_bus_message* m, const VARIANT& v);
int ReadValue(sd_bus_message* m, LONG* v);
int ReadValue(sd_bus_message* m, DOUBLE* v);
// Always a fresh BSTR, empty rather than null.
int ReadValue(sd_bus_message* m, BSTR* v);
int ReadValue(sd_bus_message* m, VARIANT* v);

// The apartment's connection (opened on first use); null with *hr set
// (CO_E_NOTINITIALIZED, RPC_E_SERVER_UNAVAILABLE).
std::shared_ptr<Connection> ApartmentConnection(HRESULT* hr);

// Resolves a well-known name to its owner's unique name through the bus.
HRESULT GetNameOwner(Connection& c, const std::string& name, std::string* owner);

} // namespace combus
