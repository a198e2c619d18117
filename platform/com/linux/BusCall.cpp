/*
 * BusTarget binds a server's unique name, object path and interface to the apartment connection
 * and thread that created it. BusCall performs one method call on a target: the constructor builds
 * the message, In appends the arguments, Send blocks for the reply and reads the callee's HRESULT,
 * and Out reads the values that follow. The first failure sticks in state_, so later In calls do
 * nothing and Send returns that failure. Signals matched by Subscribe reach the handler through
 * OnSignal on the owning thread.
 */
#include "platform/com/linux/BusCall.h"

#include "platform/com/Apartment.h"
#include "platform/com/linux/BusConnection.h"
#include "platform/com/HResult.h"

namespace combus {

HRESULT ResolveOwner(const char* name, std::string* owner) {
    if (!name || !owner) return E_POINTER;
    HRESULT hr;
    auto conn = ApartmentConnection(&hr);
    if (!conn) return hr;
    return GetNameOwner(*conn, name, owner);
}

HRESULT BusTarget::Create(const char* owner, const char* path, const char* interface,
                          std::unique_ptr<BusTarget>* out) {
    if (!out || !owner || !path || !interface) return E_POINTER;
    HRESULT hr;
    auto conn = ApartmentConnection(&hr);
    if (!conn) return hr;
    std::unique_ptr<BusTarget> t(new BusTarget);
    t->conn_ = std::move(conn);
    t->owner_ = owner;
    t->path_ = path;
    t->interface_ = interface;
    // Subscribe and BusCall refuse other threads with RPC_E_WRONG_THREAD.
    t->thread_ = std::this_thread::get_id();
    *out = std::move(t);
    return S_OK;
}

BusTarget::~BusTarget() { Unsubscribe(); }

namespace {
int OnSignal(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* t = static_cast<BusTarget*>(userdata);
    std::int32_t value = 0;
    if (sd_bus_message_read_basic(m, 'i', &value) < 0) return 0; // not ours to judge: drop it
    t->Deliver(value);
    return 0;
}
} // namespace

void BusTarget::Deliver(LONG value) {
    if (handler_) handler_(ctx_, value);
}

HRESULT BusTarget::Subscribe(const char* member, void (*handler)(void*, LONG), void* ctx) {
    if (std::this_thread::get_id() != thread_) return RPC_E_WRONG_THREAD;
    if (conn_->Closed()) return RPC_E_DISCONNECTED;
    // Drops any earlier subscription, so a target has at most one handler.
    Unsubscribe();
    handler_ = handler;
    ctx_ = ctx;
    sd_bus_slot* slot = nullptr;
    // Asynchronous: the bus handles our messages in order, so the match is in
    // place before the next call we make reaches the server.
    if (sd_bus_match_signal_async(conn_->Bus(), &slot, owner_.c_str(), path_.c_str(),
                                  interface_.c_str(), member, OnSignal, nullptr, this) < 0)
        return E_FAIL;
    // The target owns the slot; Unsubscribe unrefs it, which removes the match.
    slot_ = slot;
    conn_->Rearm();
    return S_OK;
}

void BusTarget::Unsubscribe() {
    if (slot_) {
        sd_bus_slot_unref(static_cast<sd_bus_slot*>(slot_));
        slot_ = nullptr;
        if (conn_) conn_->Rearm();
    }
    handler_ = nullptr;
    ctx_ = nullptr;
}

// Failures are recorded in state_ rather than thrown; Send returns them.
BusCall::BusCall(BusTarget& target, const char* member) : target_(target) {
    if (std::this_thread::get_id() != target.thread_) {
        state_ = RPC_E_WRONG_THREAD;
        return;
    }
    // conn_ is set only after the thread check, so the destructor never drains another thread's
    // connection.
    conn_ = target.conn_;
    if (conn_->Closed()) {
        state_ = RPC_E_DISCONNECTED;
        return;
    }
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(conn_->Bus(), &m, target.owner_.c_str(), target.path_.c_str(),
                                       target.interface_.c_str(), member) < 0) {
        state_ = E_OUTOFMEMORY;
        return;
    }
    // Auto-start is off, so a call to an owner that has gone fails instead of starting a new
    // server.
    sd_bus_message_set_auto_start(m, 0);
    msg_ = m;
}

BusCall::~BusCall() {
    sd_bus_message_unref(static_cast<sd_bus_message*>(msg_));
    sd_bus_message_unref(static_cast<sd_bus_message*>(reply_));
    // Notifications that came in while we waited: hand them out now, after
    // the call, on this thread.
    if (conn_) conn_->DrainAfterCall();
}

namespace {
template <class T> void Append(void* msg, HRESULT& state, T v) {
    if (FAILED(state)) return;
    if (AppendValue(static_cast<sd_bus_message*>(msg), v) < 0) state = E_INVALIDARG;
}
} // namespace

void BusCall::In(LONG v) { Append(msg_, state_, v); }
void BusCall::In(DOUBLE v) { Append(msg_, state_, v); }
void BusCall::In(BSTR v) { Append(msg_, state_, v); }
void BusCall::In(const VARIANT& v) {
    if (FAILED(state_)) return;
    // Any VARTYPE outside the wire form is refused with DISP_E_BADVARTYPE.
    if (AppendValue(static_cast<sd_bus_message*>(msg_), v) < 0) state_ = DISP_E_BADVARTYPE;
}

HRESULT BusCall::Send(const char* replySignature) {
    if (FAILED(state_)) return state_;
    if (!msg_) return state_ = E_UNEXPECTED;
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const auto bound = CoGetCallTimeout();
    const auto t0 = std::chrono::steady_clock::now();
    const int r = conn_->Call(static_cast<sd_bus_message*>(msg_), &err, &reply, bound);
    if (r < 0) {
        // The elapsed time lets CallFailure classify a timeout.
        state_ = CallFailure(r, &err, std::chrono::steady_clock::now() - t0, bound);
        sd_bus_error_free(&err);
        return state_;
    }
    reply_ = reply;
    std::int32_t hr = 0;
    // A write expects "i" and a LONG read expects "ii". The first `i` is the callee's HRESULT, and
    // reading it moves the cursor onto the value.
    if (sd_bus_message_has_signature(reply, replySignature) <= 0 ||
        sd_bus_message_read_basic(reply, 'i', &hr) < 0)
        return state_ = RPC_E_INVALID_DATA;
    delivered_ = true;
    // A failing callee HRESULT still counts as delivered, so Out can read whatever value follows
    // it.
    return state_ = hr;
}

namespace {
template <class T> HRESULT Read(bool delivered, HRESULT state, void* reply, T* v) {
    if (!v) return E_POINTER;
    // Out before a delivered reply returns the transport failure, or E_UNEXPECTED if none was
    // recorded. Each Out reads the next value in order.
    if (!delivered) return FAILED(state) ? state : E_UNEXPECTED;
    if (ReadValue(static_cast<sd_bus_message*>(reply), v) < 0) return RPC_E_INVALID_DATA;
    return S_OK;
}
} // namespace

HRESULT BusCall::Out(LONG* v) { return Read(delivered_, state_, reply_, v); }
HRESULT BusCall::Out(DOUBLE* v) { return Read(delivered_, state_, reply_, v); }
HRESULT BusCall::Out(BSTR* v) { return Read(delivered_, state_, reply_, v); }
HRESULT BusCall::Out(VARIANT* v) { return Read(delivered_, state_, reply_, v); }

} // namespace combus
