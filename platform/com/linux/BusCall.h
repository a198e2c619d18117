// The client half of the local-server transport: a proxy's calls to an object
// served on the session bus, over the calling apartment's own connection.
//
// Wire form: each entry is a method; the reply carries the entry's HRESULT
// first, then the value of a read. LONG is `i`, DOUBLE `d`, BSTR `aq` (UTF-16
// code units, so an inner NUL or a lone surrogate arrives unchanged; a null
// BSTR travels as an empty array), VARIANT `v` holding `i` (VT_I4), `d`
// (VT_R8), `aq` (VT_BSTR) or `(qi)` with the VARTYPE and a 32-bit value
// (VT_EMPTY, VT_NULL, VT_ERROR).
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/com/Types.h"

namespace combus {

class Connection;

// Where a proxy's calls go: the server's unique bus name, the object path and
// the interface, over the connection of the apartment that made the target.
class BusTarget {
public:
    // In the calling apartment; CO_E_NOTINITIALIZED outside one,
    // RPC_E_SERVER_UNAVAILABLE without a session bus.
    static HRESULT Create(const char* owner, const char* path, const char* interface,
                          std::unique_ptr<BusTarget>* out);
    ~BusTarget();
    BusTarget(const BusTarget&) = delete;
    BusTarget& operator=(const BusTarget&) = delete;

    // Subscribes to the target's signal `member` carrying one `i`; the handler
    // runs on the owning thread (from its event loop, or after its next call).
    HRESULT Subscribe(const char* member, void (*handler)(void* ctx, LONG value), void* ctx);
    void Unsubscribe();

    const std::string& Owner() const { return owner_; }
    // Internal: a notification for the handler.
    void Deliver(LONG value);

private:
    friend class BusCall;
    BusTarget() = default;
    std::shared_ptr<Connection> conn_;
    std::string owner_, path_, interface_;
    std::thread::id thread_;
    void* slot_ = nullptr;
    void (*handler_)(void*, LONG) = nullptr;
    void* ctx_ = nullptr;
};

// One call: In() the arguments in order, Send(), then Out() the value of a read.
class BusCall {
public:
    BusCall(BusTarget& target, const char* member);
    ~BusCall();
    BusCall(const BusCall&) = delete;
    BusCall& operator=(const BusCall&) = delete;

    void In(LONG v);
    void In(DOUBLE v);
    void In(BSTR v);
    void In(const VARIANT& v);

    // Sends and waits within the call bound. Returns the transport's failure
    // (RPC_E_TIMEOUT, RPC_E_DISCONNECTED, RPC_E_WRONG_THREAD, RPC_E_INVALID_DATA
    // for a reply of another signature ...) or else the callee's HRESULT.
    // replySignature: "i" for writes and methods, "i" plus the value's type for reads.
    HRESULT Send(const char* replySignature);

    // The value after the HRESULT; RPC_E_INVALID_DATA when it cannot be read.
    // A BSTR or VARIANT delivered belongs to the caller.
    HRESULT Out(LONG* v);
    HRESULT Out(DOUBLE* v);
    HRESULT Out(BSTR* v);
    HRESULT Out(VARIANT* v);

    // Whether a well-formed reply came back (its HRESULT may still be a failure).
    bool Delivered() const { return delivered_; }

private:
    BusTarget& target_;
    std::shared_ptr<Connection> conn_;
    bool delivered_ = false;
    void* msg_ = nullptr;
    void* reply_ = nullptr;
    HRESULT state_ = 0;
};

// The current owner (unique name) of a well-known bus name, asked over the
// calling apartment's connection; RPC_E_SERVER_UNAVAILABLE when it has none.
HRESULT ResolveOwner(const char* name, std::string* owner);

// The bus's type letters of the interface's types, for the generated code.
template <class T> struct WireType;
template <> struct WireType<LONG> { static constexpr const char* sig = "i"; };
template <> struct WireType<DOUBLE> { static constexpr const char* sig = "d"; };
template <> struct WireType<BSTR> { static constexpr const char* sig = "aq"; };
template <> struct WireType<VARIANT> { static constexpr const char* sig = "v"; };

} // namespace combus
