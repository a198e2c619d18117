/*
 * Wraps an sd-bus session connection owned by one thread, optionally hooked into the Qt event loop
 * through QtPump. Call blocks within the call bound, with a guard that lets another thread give
 * the call up. Drain dispatches queued messages and defers a Close made from inside a handler
 * until dispatch returns. The file also maps bus failures to HRESULTs, converts the interface's
 * types to and from the wire, and asks the bus for a name's owner.
 */
#include "platform/com/linux/BusConnection.h"

#include <time.h>

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QThread>

#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/com/linux/CallCancel.h"
#include "platform/com/linux/QtPump.h"
#include "platform/com/Variant.h"

namespace combus {

std::shared_ptr<Connection> Connection::Open(HRESULT* hr) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0 || !bus) {
        *hr = RPC_E_SERVER_UNAVAILABLE;
        return nullptr;
    }
    std::shared_ptr<Connection> c(new Connection);
    c->bus_ = bus;
    // The owning thread is recorded here.
    c->thread_ = std::this_thread::get_id();
    c->AttachEventLoop();
    *hr = S_OK;
    return c;
}

Connection::~Connection() { Close(); }

void Connection::Close() {
    if (dispatching_) {
        // Closing from inside a notification: sd-bus is still in its dispatch.
        closePending_ = true;
        return;
    }
    // The pump is destroyed before the bus it serves is released.
    pump_.reset();
    if (bus_) {
        sd_bus_flush_close_unref(bus_);
        bus_ = nullptr;
    }
}

void Connection::AttachEventLoop() {
    if (pump_ || !bus_) return;
    QCoreApplication* app = QCoreApplication::instance();
    // Only the thread running the application's event loop gets a pump; other threads are served
    // by Drain after their calls.
    if (!app || app->thread() != QThread::currentThread()) return;
    pump_ = std::make_unique<QtPump>(*this);
}

int Connection::Call(sd_bus_message* m, sd_bus_error* error, sd_bus_message** reply,
                     std::chrono::milliseconds bound) {
    if (Closed()) return -ENOTCONN;
    // Attaches late when the application object was created after the connection.
    AttachEventLoop();
    // The bound in microseconds, with 0 raised to 1 ms: 30000 ms becomes 30,000,000 us.
    const auto usec = std::uint64_t(bound.count() > 0 ? bound.count() : 1) * 1000u;
    CancellableCall call(sd_bus_get_fd(bus_));
    const int r = sd_bus_call(bus_, m, usec, error, reply);
    if (!call.End()) return r;
    // Given up by another thread: whatever came meanwhile is not this call's
    // answer, and the connection is shut; it closes with this apartment.
    sd_bus_error_free(error);
    // sd_bus_message_unref returns null, so the caller's reply pointer is cleared.
    if (reply && *reply) *reply = sd_bus_message_unref(*reply);
    Close();
    return -ECANCELED;
}

int Connection::Drain() {
    // Not re-entrant: a Drain from inside a handler returns 0.
    if (!bus_ || dispatching_ || closePending_) return 0;
    dispatching_ = true;
    if (pump_) pump_->Enable(false);
    int n = 0;
    bool broken = false;
    // Processes one message per turn until nothing is left, an error occurs or a handler asks to
    // close.
    while (!closePending_) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) broken = true;
        if (r <= 0) break;
        ++n;
    }
    dispatching_ = false;
    // A close requested by a handler is carried out here, once dispatch has returned.
    if (closePending_) {
        Close();
        return n;
    }
    // A connection the bus dropped stays readable (hang-up) for ever: stop
    // watching it rather than spin the event loop. Calls on it fail as
    // disconnected; the apartment opens a new one for new proxies.
    if (broken) return n;
    if (pump_) pump_->Enable(true);
    Rearm();
    return n;
}

int Connection::DrainAfterCall() {
    // A full Drain runs when there is no pump, the connection is dispatching or closing, or sd-bus
    // reports work due now.
    if (pump_ && bus_ && !dispatching_ && !closePending_) {
        std::uint64_t until = 0;
        // 0 (or a time already past) when messages are queued, a reply
        // callback has timed out or the connection is closing.
        if (sd_bus_get_timeout(bus_, &until) >= 0 && until != 0) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            // The monotonic time in microseconds, the unit sd_bus_get_timeout uses. With until
            // 5,000,000 and now 4,999,000 the deadline is still ahead, so the watch is only
            // re-armed.
            const std::uint64_t now =
                std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
            if (until > now) {
                Rearm();
                return 0;
            }
        }
    }
    return Drain();
}

void Connection::Rearm() {
    if (pump_) pump_->Rearm();
}

HRESULT CallFailure(int r, const sd_bus_error* error, std::chrono::steady_clock::duration elapsed,
                    std::chrono::milliseconds bound) {
    // Checked first, because Call has already freed the error by the time it returns -ECANCELED.
    if (r == -ECANCELED) return RPC_E_CALL_CANCELED;
    const char* name = error && sd_bus_error_is_set(error) ? error->name : nullptr;
    auto is = [&](const char* n) { return name && std::strcmp(name, n) == 0; };
    if (is(SD_BUS_ERROR_SERVICE_UNKNOWN) || is(SD_BUS_ERROR_NAME_HAS_NO_OWNER))
        return RPC_E_SERVER_UNAVAILABLE;
    if (is(SD_BUS_ERROR_INVALID_ARGS)) return E_INVALIDARG;
    if (is(SD_BUS_ERROR_UNKNOWN_METHOD) || is(SD_BUS_ERROR_UNKNOWN_OBJECT) ||
        is(SD_BUS_ERROR_UNKNOWN_INTERFACE))
        return RPC_E_SERVERFAULT;
    if (is(SD_BUS_ERROR_NO_MEMORY)) return E_OUTOFMEMORY;
    if (r == -ETIMEDOUT || is(SD_BUS_ERROR_NO_REPLY) || is(SD_BUS_ERROR_TIMEOUT)) {
        // The bus answers NoReply both when our bound ran out and when the peer
        // left without answering; only the clock tells them apart.
        return elapsed + std::chrono::milliseconds(20) >= bound ? RPC_E_TIMEOUT
                                                                 : RPC_E_DISCONNECTED;
    }
    if (r == -ENOTCONN || r == -ECONNRESET || r == -EPIPE || r == -ESHUTDOWN ||
        is(SD_BUS_ERROR_DISCONNECTED))
        return RPC_E_DISCONNECTED;
    return RPC_E_CALL_FAILED;
}

int AppendValue(sd_bus_message* m, LONG v) { return sd_bus_message_append_basic(m, 'i', &v); }
int AppendValue(sd_bus_message* m, DOUBLE v) { return sd_bus_message_append_basic(m, 'd', &v); }
int AppendValue(sd_bus_message* m, BSTR v) {
    static_assert(sizeof(OLECHAR) == sizeof(std::uint16_t));
    // The length comes from the prefix, so inner NULs travel, and a null BSTR becomes an empty
    // array.
    return sd_bus_message_append_array(m, 'q', v, v ? SysStringLen(v) * sizeof(OLECHAR) : 0);
}
int AppendValue(sd_bus_message* m, const VARIANT& v) {
    int r;
    switch (v.vt) {
    case VT_I4:
        if ((r = sd_bus_message_open_container(m, 'v', "i")) < 0) return r;
        r = AppendValue(m, v.lVal);
        break;
    case VT_R8:
        if ((r = sd_bus_message_open_container(m, 'v', "d")) < 0) return r;
        r = AppendValue(m, v.dblVal);
        break;
    case VT_BSTR:
        if ((r = sd_bus_message_open_container(m, 'v', "aq")) < 0) return r;
        r = AppendValue(m, v.bstrVal);
        break;
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR: {
        if ((r = sd_bus_message_open_container(m, 'v', "(qi)")) < 0) return r;
        const std::uint16_t vt = v.vt;
        // VT_EMPTY and VT_NULL carry 0; VT_ERROR carries its scode.
        const std::int32_t value = v.vt == VT_ERROR ? v.scode : 0;
        r = sd_bus_message_append(m, "(qi)", vt, value);
        break;
    }
    default:
        // Returns before any container is opened, so nothing is appended.
        return -EINVAL;
    }
    if (r < 0) return r;
    return sd_bus_message_close_container(m);
}

int ReadValue(sd_bus_message* m, LONG* v) { return sd_bus_message_read_basic(m, 'i', v); }
int ReadValue(sd_bus_message* m, DOUBLE* v) { return sd_bus_message_read_basic(m, 'd', v); }
int ReadValue(sd_bus_message* m, BSTR* v) {
    const void* p = nullptr;
    std::size_t bytes = 0;
    const int r = sd_bus_message_read_array(m, 'q', &p, &bytes);
    if (r < 0) return r;
    // An odd byte count cannot be whole UTF-16 units.
    if (bytes % sizeof(OLECHAR) != 0) return -EBADMSG;
    BSTR b = SysAllocStringLen(static_cast<const OLECHAR*>(p), UINT(bytes / sizeof(OLECHAR)));
    if (!b) return -ENOMEM;
    *v = b;
    return 1;
}
int ReadValue(sd_bus_message* m, VARIANT* v) {
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    // A peek result of 0 means the end of the message, which is reported as -EBADMSG.
    if (r <= 0) return r < 0 ? r : -EBADMSG;
    if (type != 'v' || !contents) return -EBADMSG;
    VARIANT out;
    VariantInit(&out);
    const std::string sig = contents;
    // The signature is checked before entering the container, so an unknown shape is refused
    // without consuming anything.
    if (sig != "i" && sig != "d" && sig != "aq" && sig != "(qi)") return -EBADMSG;
    if ((r = sd_bus_message_enter_container(m, 'v', contents)) < 0) return r;
    if (sig == "i") {
        out.vt = VT_I4;
        r = ReadValue(m, &out.lVal);
    } else if (sig == "d") {
        out.vt = VT_R8;
        r = ReadValue(m, &out.dblVal);
    } else if (sig == "aq") {
        BSTR b = nullptr;
        r = ReadValue(m, &b);
        if (r >= 0) {
            out.vt = VT_BSTR;
            out.bstrVal = b;
        }
    } else {
        std::uint16_t vt = 0;
        std::int32_t value = 0;
        r = sd_bus_message_read(m, "(qi)", &vt, &value);
        if (r >= 0) {
            if (vt != VT_EMPTY && vt != VT_NULL && vt != VT_ERROR) r = -EBADMSG;
            out.vt = vt;
            if (vt == VT_ERROR) out.scode = value;
        }
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
    // On any failure, out is cleared, which frees a BSTR already read, and *v is left untouched.
    if (r < 0) {
        VariantClear(&out);
        return r;
    }
    *v = out;
    return 1;
}

HRESULT GetNameOwner(Connection& c, const std::string& name, std::string* owner) {
    // A closed connection fails at once. A name with no owner comes back from the bus as
    // NameHasNoOwner, which CallFailure maps to RPC_E_SERVER_UNAVAILABLE.
    if (c.Closed()) return RPC_E_DISCONNECTED;
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(c.Bus(), &m, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "GetNameOwner") < 0)
        return E_OUTOFMEMORY;
    int r = sd_bus_message_append(m, "s", name.c_str());
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const auto bound = CoGetCallTimeout();
    const auto t0 = std::chrono::steady_clock::now();
    if (r >= 0) r = c.Call(m, &err, &reply, bound);
    sd_bus_message_unref(m);
    HRESULT hr = S_OK;
    if (r < 0) {
        hr = CallFailure(r, &err, std::chrono::steady_clock::now() - t0, bound);
    } else {
        const char* s = nullptr;
        if (sd_bus_message_read(reply, "s", &s) < 0 || !s)
            hr = RPC_E_INVALID_DATA;
        else
            *owner = s;
    }
    sd_bus_error_free(&err);
    sd_bus_message_unref(reply);
    // Dispatches the messages that arrived during the call.
    c.Drain();
    return hr;
}

} // namespace combus
