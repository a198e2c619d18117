#include "platform/com/linux/BusServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/linux/BusConnection.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

namespace combus {

namespace {
sd_bus_message* Msg(void* m) { return static_cast<sd_bus_message*>(m); }

template <class T> bool ReadArg(void* m, T* v) {
    return v && ReadValue(Msg(m), v) >= 0;
}

// A reply that cannot be sent (the caller left, the bus is gone) is nobody's
// loss but the caller's: the server goes on.
template <class T> void SendReply(void* m, HRESULT hr, const T* v) {
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(Msg(m), &reply) < 0) return;
    int r = sd_bus_message_append_basic(reply, 'i', &hr);
    if (r >= 0 && v) r = AppendValue(reply, *v);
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
    replied_ = true;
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
    replied_ = true;
    sd_bus_error e = SD_BUS_ERROR_MAKE_CONST(name, text);
    sd_bus_reply_method_error(Msg(msg_), &e);
}

// A deferred call's reply on its way to the serving thread, its value owned.
struct BusServer::Reply {
    BusCallToken token = 0;
    HRESULT hr = S_OK;
    char kind = 0; // 0 none, 'i', 'd', 's' (BSTR), 'v'
    LONG l = 0;
    DOUBLE d = 0;
    BSTR b = nullptr;
    VARIANT v{};
};

void BusDeferredReply::Reply(HRESULT hr) {
    server_.SendLater({token_, hr});
}
void BusDeferredReply::Reply(HRESULT hr, LONG v) {
    BusServer::Reply r{token_, hr, 'i'};
    r.l = v;
    server_.SendLater(std::move(r));
}
void BusDeferredReply::Reply(HRESULT hr, DOUBLE v) {
    BusServer::Reply r{token_, hr, 'd'};
    r.d = v;
    server_.SendLater(std::move(r));
}
void BusDeferredReply::Reply(HRESULT hr, BSTR v) {
    BusServer::Reply r{token_, hr, 's'};
    r.b = SysAllocStringLen(v, SysStringLen(v));
    server_.SendLater(std::move(r));
}
void BusDeferredReply::Reply(HRESULT hr, const VARIANT& v) {
    BusServer::Reply r{token_, hr, 'v'};
    VariantInit(&r.v);
    VariantCopy(&r.v, &v);
    server_.SendLater(std::move(r));
}

struct BusServer::Impl {
    std::string name, path, interface;
    BusDispatchFn dispatch;
    std::function<void(const std::string&)> onPeerGone;
    std::string introspection;
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    sd_bus_slot* ownerSlot = nullptr;
    int wakeFd = -1;
    std::atomic<std::thread::id> thread{};
    std::atomic<int> stops{0};
    std::function<void(int)> onStopping;
    std::chrono::milliseconds idleAfter{0};
    std::function<bool()> working;
    // On the serving thread only: calls that came, and when the last one did.
    std::uint64_t calls = 0;
    std::chrono::steady_clock::time_point lastCall = std::chrono::steady_clock::now();
    std::mutex queueLock;
    std::vector<std::pair<std::string, LONG>> queued;
    std::vector<BusServer::Reply> replies; // under queueLock
    // HearPending: asks numbered in turn, the last one answered, whether
    // Run() reads the bus; under queueLock.
    std::condition_variable heardCv;
    std::uint64_t hearAsked = 0, heard = 0;
    bool serving = false;
    // Deferred calls, on the serving thread only.
    std::unordered_map<BusCallToken, sd_bus_message*> deferred;
    BusCallToken nextToken = 0;

    static int OnCall(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* d = static_cast<Impl*>(userdata);
        const char* iface = sd_bus_message_get_interface(m);
        if (!d->introspection.empty() &&
            sd_bus_message_is_method_call(m, "org.freedesktop.DBus.Introspectable",
                                          "Introspect") > 0) {
            sd_bus_reply_method_return(m, "s", d->introspection.c_str());
            return 1;
        }
        // The bus's other interfaces (Peer, Introspectable without a document
        // of ours) are sd-bus's business.
        if (iface && d->interface != iface) return 0;
        ++d->calls;
        d->lastCall = std::chrono::steady_clock::now();
        BusRequest req(m, d);
        bool known = false;
        try {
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
        return 1;
    }

    void EmitNow(const char* member, LONG value) {
        sd_bus_emit_signal(bus, path.c_str(), interface.c_str(), member, "i", value);
    }

    static int OnOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* d = static_cast<Impl*>(userdata);
        const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
        if (name && name[0] == ':' && newOwner && !*newOwner && d->onPeerGone)
            d->onPeerGone(name);
        return 0;
    }

    void SendDeferred(BusServer::Reply& r) {
        const auto it = deferred.find(r.token);
        if (it == deferred.end()) return;
        sd_bus_message* m = it->second;
        deferred.erase(it);
        switch (r.kind) {
        case 'i':
            combus::SendReply<LONG>(m, r.hr, &r.l);
            break;
        case 'd':
            combus::SendReply<DOUBLE>(m, r.hr, &r.d);
            break;
        case 's':
            combus::SendReply<BSTR>(m, r.hr, &r.b);
            break;
        case 'v': {
            BusRequest req(m, this);
            req.Reply(r.hr, r.v);
            break;
        }
        default:
            combus::SendReply<LONG>(m, r.hr, nullptr);
        }
        sd_bus_message_unref(m);
    }

    static void Free(BusServer::Reply& r) {
        if (r.kind == 's') SysFreeString(r.b);
        if (r.kind == 'v') VariantClear(&r.v);
    }

    void FlushQueued() {
        std::vector<std::pair<std::string, LONG>> now;
        std::vector<BusServer::Reply> answers;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            now.swap(queued);
            answers.swap(replies);
        }
        for (auto& [member, value] : now) EmitNow(member.c_str(), value);
        for (auto& r : answers) {
            SendDeferred(r);
            Free(r);
        }
    }

    void Wake() {
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
    }

    std::uint64_t HearAsked() {
        std::lock_guard<std::mutex> lock(queueLock);
        return hearAsked;
    }
    // Everything asked up to `asked` has been heard: the bus was read dry
    // after those asks were made.
    void Heard(std::uint64_t asked) {
        std::lock_guard<std::mutex> lock(queueLock);
        if (asked <= heard) return;
        heard = asked;
        heardCv.notify_all();
    }
    void Serving(bool now) {
        std::lock_guard<std::mutex> lock(queueLock);
        serving = now;
        heardCv.notify_all();
    }
};

BusServer::BusServer(std::string busName, std::string path, std::string interface,
                     BusDispatchFn dispatch)
    : d_(new Impl) {
    d_->name = std::move(busName);
    d_->path = std::move(path);
    d_->interface = std::move(interface);
    d_->dispatch = std::move(dispatch);
    d_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

BusServer::~BusServer() {
    // Stop() and Emit() from other threads finish with the wake-up descriptor
    // before it goes.
    std::lock_guard<std::mutex> lock(d_->queueLock);
    for (auto& r : d_->replies) Impl::Free(r);
    for (auto& [token, m] : d_->deferred) sd_bus_message_unref(m);
    if (d_->ownerSlot) sd_bus_slot_unref(d_->ownerSlot);
    if (d_->slot) sd_bus_slot_unref(d_->slot);
    if (d_->bus) sd_bus_flush_close_unref(d_->bus);
    if (d_->wakeFd >= 0) ::close(d_->wakeFd);
}

const std::string& BusServer::BusName() const { return d_->name; }

HRESULT BusServer::Start() {
    if (d_->bus) return S_FALSE;
    if (sd_bus_open_user(&d_->bus) < 0 || !d_->bus) {
        d_->bus = nullptr;
        return RPC_E_SERVER_UNAVAILABLE;
    }
    // A start that fails leaves nothing open: a later Start() tries afresh
    // instead of answering S_FALSE, and Run() has no bus to serve without the name.
    auto fail = [this](HRESULT hr) {
        if (d_->ownerSlot) sd_bus_slot_unref(d_->ownerSlot);
        d_->ownerSlot = nullptr;
        if (d_->slot) sd_bus_slot_unref(d_->slot);
        d_->slot = nullptr;
        sd_bus_flush_close_unref(d_->bus);
        d_->bus = nullptr;
        d_->thread = std::thread::id{};
        return hr;
    };
    d_->thread = std::this_thread::get_id();
    // The object first, then the name: calls queued by the bus while it
    // started us arrive as soon as the name is ours.
    if (sd_bus_add_object(d_->bus, &d_->slot, d_->path.c_str(), &Impl::OnCall, d_.get()) < 0)
        return fail(E_FAIL);
    // Clients that leave are announced by the bus; whoever keeps state per
    // client lets it go then.
    if (d_->onPeerGone &&
        sd_bus_match_signal(d_->bus, &d_->ownerSlot, "org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                            &Impl::OnOwnerChanged, d_.get()) < 0)
        return fail(RPC_E_SERVER_UNAVAILABLE);
    const int r = sd_bus_request_name(d_->bus, d_->name.c_str(), 0);
    if (r == -EEXIST || r == -EALREADY) return fail(CO_E_SERVER_EXEC_FAILURE);
    if (r < 0) return fail(r == -ENOMEM ? E_OUTOFMEMORY : RPC_E_SERVER_UNAVAILABLE);
    return S_OK;
}

int BusServer::Run() {
    if (!d_->bus) return 1;
    d_->Serving(true);
    struct NotServing {
        Impl* d;
        ~NotServing() { d->Serving(false); }
    } notServing{d_.get()};
    sd_bus* bus = d_->bus;
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    // Serving: the name is ours. Leaving: let go for idleness, still serving
    // what comes to us. Stopping: let go on Stop(), finishing what runs.
    enum class Phase { Serving, Leaving, Stopping } phase = Phase::Serving;
    constexpr milliseconds kLeaveGrace(500);
    const bool leavesWhenIdle = d_->idleAfter.count() > 0;
    int stopsSeen = 0;
    Clock::time_point lastBusy = Clock::now(), leftAt{};
    d_->lastCall = lastBusy;
    std::uint64_t callsWhenLeft = 0;
    auto releaseName = [&] { sd_bus_release_name(bus, d_->name.c_str()); };
    for (;;) {
        if (const int stops = d_->stops.load(); stops > stopsSeen) {
            if (stopsSeen == 0) {
                if (phase == Phase::Serving) releaseName();
                phase = Phase::Stopping;
            }
            for (int level = stopsSeen + 1; level <= std::min(stops, 2); ++level)
                if (d_->onStopping) d_->onStopping(level);
            stopsSeen = stops;
        }
        const std::uint64_t asked = d_->HearAsked();
        d_->FlushQueued();
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) return 1; // the bus went away
        if (r > 0) continue;
        d_->Heard(asked);

        // Nothing more to read for now.
        const auto now = Clock::now();
        const bool busy = !d_->deferred.empty() || (d_->working && d_->working());
        if (busy) lastBusy = now;
        if (phase == Phase::Stopping && d_->deferred.empty()) {
            sd_bus_flush(bus);
            return 0;
        }
        const auto lastActive = std::max(lastBusy, d_->lastCall);
        if (leavesWhenIdle && phase == Phase::Serving && !busy &&
            now - lastActive >= d_->idleAfter) {
            releaseName();
            phase = Phase::Leaving;
            leftAt = now;
            callsWhenLeft = d_->calls;
            continue; // what came before the name went is read first
        }
        if (phase == Phase::Leaving && d_->calls != callsWhenLeft && now - leftAt < kLeaveGrace) {
            // A client found us just before we let go: we stay if nobody
            // else has the name yet. If somebody has, the calls that still
            // come to us are served until the idle time has passed once more.
            if (sd_bus_request_name(bus, d_->name.c_str(), 0) >= 0) phase = Phase::Serving;
            leftAt = Clock::time_point{}; // the grace is over either way
            continue;
        }
        if (phase == Phase::Leaving && !busy && now - leftAt >= kLeaveGrace &&
            (d_->calls == callsWhenLeft || now - lastActive >= d_->idleAfter)) {
            sd_bus_flush(bus);
            return 2;
        }

        pollfd fds[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0},
                         {d_->wakeFd, POLLIN, 0}};
        std::uint64_t until = UINT64_MAX;
        int ms = -1;
        if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const std::uint64_t nowUs =
                std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
            ms = until > nowUs ? int(std::min<std::uint64_t>((until - nowUs + 999) / 1000, 60000))
                               : 0;
        }
        if (leavesWhenIdle && phase != Phase::Stopping) {
            // The end of a computation or a write wakes nobody: look again
            // within a second, sooner when the idle time runs out first.
            auto next = milliseconds(1000);
            if (phase == Phase::Leaving)
                next = std::min(next, milliseconds(50));
            else if (!busy)
                next = std::min(next, std::chrono::duration_cast<milliseconds>(
                                          lastActive + d_->idleAfter - now) +
                                          milliseconds(1));
            const int nextMs = int(std::max<milliseconds::rep>(next.count(), 0));
            ms = ms < 0 ? nextMs : std::min(ms, nextMs);
        }
        if (poll(fds, 2, ms) < 0 && errno != EINTR) return 1;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(d_->wakeFd, &count, sizeof count);
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Let sd-bus see the hang-up and report it.
            if (sd_bus_process(bus, nullptr) < 0) return 1;
        }
    }
}

void BusServer::Stop() {
    std::lock_guard<std::mutex> lock(d_->queueLock);
    ++d_->stops;
    d_->Wake();
}

void BusServer::SetOnStopping(std::function<void(int)> onStopping) {
    d_->onStopping = std::move(onStopping);
}

void BusServer::SetIdleExit(std::chrono::milliseconds after, std::function<bool()> working) {
    d_->idleAfter = after;
    d_->working = std::move(working);
}

void BusServer::SetOnPeerGone(std::function<void(const std::string&)> onGone) {
    d_->onPeerGone = std::move(onGone);
}

void BusServer::HearPending() {
    std::unique_lock<std::mutex> lock(d_->queueLock);
    if (!d_->serving || std::this_thread::get_id() == d_->thread.load()) return;
    const std::uint64_t ask = ++d_->hearAsked;
    d_->Wake();
    d_->heardCv.wait_for(lock, std::chrono::seconds(1),
                         [&] { return !d_->serving || d_->heard >= ask; });
}

void BusServer::SetIntrospection(std::string xml) {
    d_->introspection = std::move(xml);
}

void BusServer::SendLater(Reply reply) {
    std::lock_guard<std::mutex> lock(d_->queueLock);
    d_->replies.push_back(std::move(reply));
    d_->Wake();
}

BusCallToken BusRequest::Defer() {
    auto* d = static_cast<BusServer::Impl*>(server_);
    replied_ = true;
    const BusCallToken token = ++d->nextToken;
    d->deferred.emplace(token, sd_bus_message_ref(Msg(msg_)));
    return token;
}

void BusServer::Emit(const char* member, LONG value) {
    if (std::this_thread::get_id() == d_->thread.load()) {
        d_->EmitNow(member, value);
        return;
    }
    std::lock_guard<std::mutex> lock(d_->queueLock);
    d_->queued.emplace_back(member, value);
    d_->Wake();
}

} // namespace combus
