/*
 * Serves one object at one path and interface on the user's session bus, under a well-known name,
 * through sd-bus. Start opens the bus, registers the object, then claims the name. Run then loops:
 * it sends queued signals, processes bus messages, and polls the bus descriptor together with an
 * eventfd used for wake-ups. Each call on the interface is wrapped in a BusRequest and handed to
 * the dispatch function, which must reply; OnCall answers for it when it does not. Stop and Emit
 * may come from other threads and meet Run through the stop flag, the queue under queueLock and
 * the eventfd. Every reply starts with an int32 HRESULT, optionally followed by one value.
 */
#include "platform/com/BusServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/BusConnection.h"
#include "platform/com/HResult.h"

namespace combus {

namespace {
sd_bus_message* Msg(void* m) { return static_cast<sd_bus_message*>(m); }

// A null output pointer answers false without reading anything.
template <class T> bool ReadArg(void* m, T* v) {
    return v && ReadValue(Msg(m), v) >= 0;
}

// A reply that cannot be sent (the caller left, the bus is gone) is nobody's
// loss but the caller's: the server goes on.
template <class T> void SendReply(void* m, HRESULT hr, const T* v) {
    // The reply is an int32 HRESULT ('i'), then the value when v is given.
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(Msg(m), &reply) < 0) return;
    int r = sd_bus_message_append_basic(reply, 'i', &hr);
    if (r >= 0 && v) r = AppendValue(reply, *v);
    // A null bus sends on the message's own connection; the result is ignored, as the comment
    // above says.
    if (r >= 0) sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
}
} // namespace

const char* BusRequest::Member() const { return sd_bus_message_get_member(Msg(msg_)); }
const char* BusRequest::Sender() const { return sd_bus_message_get_sender(Msg(msg_)); }
bool BusRequest::HasSignature(const char* signature) const {
    return sd_bus_message_has_signature(Msg(msg_), signature) > 0;
}
bool BusRequest::Arg(LONG* v) { return ReadArg(msg_, v); }
bool BusRequest::Arg(DOUBLE* v) { return ReadArg(msg_, v); }
bool BusRequest::Arg(BSTR* v) { return ReadArg(msg_, v); }
bool BusRequest::Arg(VARIANT* v) { return ReadArg(msg_, v); }

void BusRequest::Reply(HRESULT hr) {
    // replied_ is set even when sending fails, so OnCall does not add a second, error reply.
    replied_ = true;
    // LONG only instantiates the template; the null pointer makes the reply carry the HRESULT
    // alone.
    SendReply<LONG>(msg_, hr, nullptr);
}
void BusRequest::Reply(HRESULT hr, LONG v) {
    replied_ = true;
    SendReply(msg_, hr, &v);
}
void BusRequest::Reply(HRESULT hr, DOUBLE v) {
    replied_ = true;
    SendReply(msg_, hr, &v);
}
void BusRequest::Reply(HRESULT hr, BSTR v) {
    replied_ = true;
    SendReply(msg_, hr, &v);
}
void BusRequest::Reply(HRESULT hr, const VARIANT& v) {
    replied_ = true;
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(Msg(msg_), &reply) < 0) return;
    int r = sd_bus_message_append_basic(reply, 'i', &hr);
    // A failed append may leave the message half built. It is dropped and rebuilt as
    // DISP_E_BADVARTYPE with VT_EMPTY, so the caller still gets the (int, value) shape.
    if (r >= 0 && AppendValue(reply, v) < 0) {
        // A VARIANT the wire cannot carry: say so instead of a half message.
        sd_bus_message_unref(reply);
        reply = nullptr;
        if (sd_bus_message_new_method_return(Msg(msg_), &reply) < 0) return;
        const HRESULT bad = DISP_E_BADVARTYPE;
        VARIANT empty{};
        empty.vt = VT_EMPTY;
        r = sd_bus_message_append_basic(reply, 'i', &bad);
        if (r >= 0) r = AppendValue(reply, empty);
    }
    if (r >= 0) sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
}
void BusRequest::ReplyError(const char* name, const char* text) {
    // The reply is a D-Bus error, not an HRESULT, for failures outside the object's own methods.
    replied_ = true;
    sd_bus_error e = SD_BUS_ERROR_MAKE_CONST(name, text);
    sd_bus_reply_method_error(Msg(msg_), &e);
}

struct BusServer::Impl {
    std::string name, path, interface;
    BusDispatchFn dispatch;
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    // The eventfd that wakes Run's poll; it is -1 when eventfd could not be made.
    int wakeFd = -1;
    // The thread that called Start; Emit sends directly only from this thread.
    std::atomic<std::thread::id> thread{};
    std::atomic<bool> stop{false};
    std::mutex queueLock;
    // Signals emitted from other threads, kept until Run sends them.
    std::vector<std::pair<std::string, LONG>> queued;

    static int OnCall(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* d = static_cast<Impl*>(userdata);
        const char* iface = sd_bus_message_get_interface(m);
        // The bus's own interfaces (Peer, Introspectable) are sd-bus's business.
        if (iface && d->interface != iface) return 0;
        BusRequest req(m);
        bool known = false;
        try {
            // dispatch answers whether the member is known. Exceptions are caught so that none
            // escape into sd-bus's C callback.
            known = d->dispatch(req);
        } catch (...) {
            if (!req.Replied()) req.ReplyError(SD_BUS_ERROR_FAILED, "the server failed the call");
            return 1;
        }
        if (!known) {
            if (!req.Replied()) req.ReplyError(SD_BUS_ERROR_UNKNOWN_METHOD, "no such entry");
        } else if (!req.Replied()) {
            req.ReplyError(SD_BUS_ERROR_FAILED, "the server gave no answer");
        }
        // Returning 1 tells sd-bus that the message was handled.
        return 1;
    }

    void EmitNow(const char* member, LONG value) {
        sd_bus_emit_signal(bus, path.c_str(), interface.c_str(), member, "i", value);
    }

    void FlushQueued() {
        std::vector<std::pair<std::string, LONG>> now;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            // The swap takes the queue under the lock, and sending happens outside it, so Emit
            // from other threads is not held up by the bus.
            now.swap(queued);
        }
        for (auto& [member, value] : now) EmitNow(member.c_str(), value);
    }

    void Wake() {
        if (wakeFd >= 0) {
            // Each write adds one to the eventfd counter and makes it readable, which ends Run's
            // poll.
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
    }
};

BusServer::BusServer(std::string busName, std::string path, std::string interface,
                     BusDispatchFn dispatch)
    : d_(new Impl) {
    d_->name = std::move(busName);
    d_->path = std::move(path);
    d_->interface = std::move(interface);
    d_->dispatch = std::move(dispatch);
    // EFD_NONBLOCK keeps Run's drain read from blocking. If eventfd fails, wakeFd stays -1: Wake
    // does nothing and poll ignores the entry, so Run notices Stop or queued signals only after
    // other bus activity or a timeout.
    d_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

BusServer::~BusServer() {
    // Stop() and Emit() from other threads finish with the wake-up descriptor
    // before it goes.
    std::lock_guard<std::mutex> lock(d_->queueLock);
    // The slot is released before its bus is flushed and closed.
    if (d_->slot) sd_bus_slot_unref(d_->slot);
    if (d_->bus) sd_bus_flush_close_unref(d_->bus);
    if (d_->wakeFd >= 0) ::close(d_->wakeFd);
}

const std::string& BusServer::BusName() const { return d_->name; }

HRESULT BusServer::Start() {
    // A second Start on a running server changes nothing and answers S_FALSE.
    if (d_->bus) return S_FALSE;
    if (sd_bus_open_user(&d_->bus) < 0 || !d_->bus) {
        d_->bus = nullptr;
        return RPC_E_SERVER_UNAVAILABLE;
    }
    // A start that fails leaves nothing open: a later Start() tries afresh
    // instead of answering S_FALSE, and Run() has no bus to serve without the name.
    auto fail = [this](HRESULT hr) {
        if (d_->slot) sd_bus_slot_unref(d_->slot);
        d_->slot = nullptr;
        sd_bus_flush_close_unref(d_->bus);
        d_->bus = nullptr;
        d_->thread = std::thread::id{};
        return hr;
    };
    // The thread is recorded before the object exists, so a signal emitted on this thread during
    // startup is sent directly.
    d_->thread = std::this_thread::get_id();
    // The object first, then the name: calls queued by the bus while it
    // started us arrive as soon as the name is ours.
    if (sd_bus_add_object(d_->bus, &d_->slot, d_->path.c_str(), &Impl::OnCall, d_.get()) < 0)
        return fail(E_FAIL);
    const int r = sd_bus_request_name(d_->bus, d_->name.c_str(), 0);
    // With flags 0 the name is neither queued for nor taken over. A name held elsewhere (EEXIST),
    // or already ours (EALREADY), becomes CO_E_SERVER_EXEC_FAILURE.
    if (r == -EEXIST || r == -EALREADY) return fail(CO_E_SERVER_EXEC_FAILURE);
    if (r < 0) return fail(r == -ENOMEM ? E_OUTOFMEMORY : RPC_E_SERVER_UNAVAILABLE);
    return S_OK;
}

int BusServer::Run() {
    // Run without a successful Start ends at once with 1.
    if (!d_->bus) return 1;
    sd_bus* bus = d_->bus;
    for (;;) {
        // The stop flag is checked once per turn. Pending outgoing messages are flushed before
        // returning 0; the bus stays open until the destructor closes it.
        if (d_->stop.load()) {
            sd_bus_flush(bus);
            return 0;
        }
        d_->FlushQueued();
        // A positive result means sd-bus did work and may have more, so the loop goes round again
        // without polling until it returns 0.
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) return 1; // the bus went away
        if (r > 0) continue;
        pollfd fds[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0},
                         {d_->wakeFd, POLLIN, 0}};
        std::uint64_t until = UINT64_MAX;
        int ms = -1;
        // sd-bus gives an absolute CLOCK_MONOTONIC time in microseconds. It is rounded up to whole
        // milliseconds and capped at 60 s; for example, 1500 µs left gives (1500 + 999) / 1000 = 2
        // ms, and a time already past gives 0.
        if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const std::uint64_t now =
                std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
            ms = until > now ? int(std::min<std::uint64_t>((until - now + 999) / 1000, 60000)) : 0;
        }
        // EINTR only ends this wait; the loop goes round again.
        if (poll(fds, 2, ms) < 0 && errno != EINTR) return 1;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            // Reading resets the eventfd counter, so the next poll blocks again until a new Wake.
            [[maybe_unused]] ssize_t n = ::read(d_->wakeFd, &count, sizeof count);
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Let sd-bus see the hang-up and report it.
            if (sd_bus_process(bus, nullptr) < 0) return 1;
        }
    }
}

void BusServer::Stop() {
    // The lock keeps Stop from writing to the wake-up descriptor while the destructor closes it;
    // Run sees the flag on its next turn.
    std::lock_guard<std::mutex> lock(d_->queueLock);
    d_->stop = true;
    d_->Wake();
}

void BusServer::Emit(const char* member, LONG value) {
    // From the thread that started the server the signal goes out at once. Other threads queue it,
    // because a bus connection is not shared across threads, and wake Run to send it.
    if (std::this_thread::get_id() == d_->thread.load()) {
        d_->EmitNow(member, value);
        return;
    }
    std::lock_guard<std::mutex> lock(d_->queueLock);
    d_->queued.emplace_back(member, value);
    d_->Wake();
}

} // namespace combus
