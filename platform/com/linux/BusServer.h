// The server half of the local-server transport: one object on the session bus
// under a well-known name, its incoming calls handed to a dispatcher, its
// signals emitted from any thread. Wire form as in BusCall.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/Types.h"

namespace combus {

class BusServer;

// Where a call's reply goes: the request itself, or a deferred call answered
// from another thread.
class BusReplier {
public:
    virtual void Reply(HRESULT hr) = 0;
    virtual void Reply(HRESULT hr, LONG v) = 0;
    virtual void Reply(HRESULT hr, DOUBLE v) = 0;
    virtual void Reply(HRESULT hr, BSTR v) = 0;
    virtual void Reply(HRESULT hr, const VARIANT& v) = 0;

protected:
    ~BusReplier() = default;
};

// A call kept for a reply from another thread (BusRequest::Defer).
using BusCallToken = std::uint64_t;

// One incoming call, valid during the dispatcher's call.
class BusRequest final : public BusReplier {
public:
    const char* Member() const;
    // The caller's unique bus name (":1.42"); null on a connection without a bus.
    const char* Sender() const;
    bool HasSignature(const char* signature) const;

    // The next argument; false when it is not there or of another type. A BSTR
    // or VARIANT read belongs to the caller.
    bool Arg(LONG* v);
    bool Arg(DOUBLE* v);
    bool Arg(BSTR* v);
    bool Arg(VARIANT* v);

    void Reply(HRESULT hr) override;
    void Reply(HRESULT hr, LONG v) override;
    void Reply(HRESULT hr, DOUBLE v) override;
    void Reply(HRESULT hr, BSTR v) override;
    void Reply(HRESULT hr, const VARIANT& v) override;
    // A bus error instead of a reply (a malformed call).
    void ReplyError(const char* name, const char* text);
    bool Replied() const { return replied_; }
    // Keeps the call to be answered later, from any thread, through a
    // BusDeferredReply; the request counts as answered.
    BusCallToken Defer();

private:
    friend class BusServer;
    BusRequest(void* msg, void* server) : msg_(msg), server_(server) {}
    void* msg_;
    void* server_;
    bool replied_ = false;
};

// The reply of a deferred call, made on any thread and sent by the serving
// thread. The values are copied. A call left without a reply gets none (its
// caller's bound ends the wait); a server that is gone sends nothing.
class BusDeferredReply final : public BusReplier {
public:
    BusDeferredReply(BusServer& server, BusCallToken token) : server_(server), token_(token) {}
    void Reply(HRESULT hr) override;
    void Reply(HRESULT hr, LONG v) override;
    void Reply(HRESULT hr, DOUBLE v) override;
    void Reply(HRESULT hr, BSTR v) override;
    void Reply(HRESULT hr, const VARIANT& v) override;

private:
    BusServer& server_;
    BusCallToken token_;
};

// Answers one call; false when the member is unknown.
using BusDispatchFn = std::function<bool(BusRequest&)>;

class BusServer {
public:
    BusServer(std::string busName, std::string path, std::string interface,
              BusDispatchFn dispatch);
    ~BusServer();
    BusServer(const BusServer&) = delete;
    BusServer& operator=(const BusServer&) = delete;

    // Opens the server's own session-bus connection, serves the object and
    // takes the name. CO_E_SERVER_EXEC_FAILURE when the name is owned already,
    // RPC_E_SERVER_UNAVAILABLE without a bus. Run() must be called on the same thread.
    HRESULT Start();
    // Serves calls until Stop(), until the bus goes away or until it leaves
    // for being idle (SetIdleExit). 0 after Stop(), 1 when the bus went away,
    // 2 when it left.
    int Run();
    // From any thread. The first call stops in order: the name is released,
    // the stopping handler is called (level 1) on the serving thread, calls
    // that arrive from then on are still dispatched (for the dispatcher to
    // refuse), and Run() returns once every deferred call has had its reply
    // sent. A second call calls the handler with level 2: what runs is to be
    // given up.
    void Stop();
    void SetOnStopping(std::function<void(int level)> onStopping);
    // Leave the bus when no call has come for `after`, no deferred call waits
    // for its reply and working() is false: the name is released and, unless
    // a call comes in the next half second, Run() returns 2. A call in that
    // half second takes the name again when it is still free (a client that
    // found us just before we let go is served as ever); when another server
    // has it by then, the calls addressed to us are still served until we
    // are idle again. Set before Run(); a zero `after` never leaves.
    void SetIdleExit(std::chrono::milliseconds after, std::function<bool()> working);
    // Emits signal `member` with one `i`. From any thread: from the serving
    // thread it goes out at once (before the reply of the call being served),
    // from another it is queued to the serving thread.
    void Emit(const char* member, LONG value);
    const std::string& BusName() const;

    // Called on the serving thread with the unique name of a client that left
    // the bus. Set before Start().
    void SetOnPeerGone(std::function<void(const std::string& uniqueName)> onGone);
    // From a thread other than the serving one: returns once the serving
    // thread has read and handled everything the bus had sent it before this
    // call, a client's leaving included (at most a second; at once while it
    // does not serve). A thread about to make its work final asks first: a
    // host held up (stopped, swapped out) may resume with a client's leaving
    // still unread.
    void HearPending();
    // The answer to org.freedesktop.DBus.Introspectable.Introspect on the
    // object's path (a whole introspection document). Set before Start();
    // without it the bus library answers with the standard interfaces only.
    void SetIntrospection(std::string xml);

private:
    friend class BusRequest;
    friend class BusDeferredReply;
    struct Reply;
    void SendLater(Reply reply);

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace combus
