// The server half of the local-server transport: one object on the session bus
// under a well-known name, its incoming calls handed to a dispatcher, its
// signals emitted from any thread. Wire form as in BusCall.h.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/com/Types.h"

namespace combus {

// One incoming call, valid during the dispatcher's call.
class BusRequest {
public:
    const char* Member() const;
    const char* Sender() const;
    bool HasSignature(const char* signature) const;

    // The next argument; false when it is not there or of another type. A BSTR
    // or VARIANT read belongs to the caller.
    bool Arg(LONG* v);
    bool Arg(DOUBLE* v);
    bool Arg(BSTR* v);
    bool Arg(VARIANT* v);

    void Reply(HRESULT hr);
    void Reply(HRESULT hr, LONG v);
    void Reply(HRESULT hr, DOUBLE v);
    void Reply(HRESULT hr, BSTR v);
    void Reply(HRESULT hr, const VARIANT& v);
    // A bus error instead of a reply (a malformed call).
    void ReplyError(const char* name, const char* text);
    bool Replied() const { return replied_; }

private:
    friend class BusServer;
    explicit BusRequest(void* msg) : msg_(msg) {}
    void* msg_;
    bool replied_ = false;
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
    // Serves calls until Stop() or until the bus goes away. 0 after Stop(), 1
    // when the bus went away.
    int Run();
    // From any thread.
    void Stop();
    // Emits signal `member` with one `i`. From any thread: from the serving
    // thread it goes out at once (before the reply of the call being served),
    // from another it is queued to the serving thread.
    void Emit(const char* member, LONG value);
    const std::string& BusName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace combus
