// Serves an ITrassantAutomation implementation on the session bus: each bus
// call is dispatched to the implementation by the stub generated from the entry
// table.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/linux/TrassantTransport.h"
#include "hostserver/TrassantClient.h"
#include "platform/com/HResult.h"

namespace combus {
class BusServer;
class BusRequest;
} // namespace combus

namespace Trassant_tlb {

// What the calls of a host that is stopping answer (COM's "object server is
// stopping").
inline constexpr HRESULT CO_E_SERVER_STOPPING = MakeHResult(0x80080008);

// A new object for a client that calls for the first time.
using TrassantClientFactory = std::function<TrassantClient()>;

class TrassantClientLine;

class TrassantServer {
public:
    // Every client shares impl, and calls are served on the thread that runs
    // the server. Holds a reference to impl for its lifetime. busName defaults
    // to TrassantBusName().
    explicit TrassantServer(ITrassantAutomation* impl, std::string busName = TrassantBusName());
    // Every client (by its unique bus name) gets an object of its own from
    // newClient on its first call, released when the client leaves the bus.
    // A client's calls are served in order on a thread of that client's, so one
    // client's long call (an export of a long track) never holds up another's,
    // and the serving thread only reads calls and sends replies. A client that
    // leaves has its work given up at once (TrassantClientStop::Everything):
    // nobody waits for its results, and a file it no longer expects must not
    // replace an older one later.
    explicit TrassantServer(TrassantClientFactory newClient,
                            std::string busName = TrassantBusName());
    ~TrassantServer();
    TrassantServer(const TrassantServer&) = delete;
    TrassantServer& operator=(const TrassantServer&) = delete;

    // Opens the server's connection, serves the object at kTrassantObjectPath and
    // takes the bus name. CO_E_SERVER_EXEC_FAILURE when another host owns the
    // name, RPC_E_SERVER_UNAVAILABLE without a session bus.
    HRESULT Start();
    // Serves until Stop() (returns 0), until the bus goes away (returns 1) or
    // until it leaves for idleness (returns 2, see SetIdleExit). On the thread
    // that called Start().
    int Run();
    // From any thread (a signal handler should rather use a self-pipe). The
    // first call stops in order: the name is let go, every client's
    // computation is cancelled, calls that arrive from then on are answered
    // CO_E_SERVER_STOPPING, and the calls under way finish (an export is
    // written whole) and have their replies sent before Run() returns. A
    // second call gives up the files being written too (E_ABORT, the
    // temporary removed, the target untouched).
    void Stop();
    // Leave the bus after that long without a call while no call is under way
    // and working() (a computation or a write of any client) is false; zero:
    // never. Set before Run().
    void SetIdleExit(std::chrono::milliseconds after, std::function<bool()> working);
    // Emits Notify(dispid) to the subscribed clients. From any thread: the
    // computing thread announces DISPID_OnEndComputing this way.
    void Notify(DISPID dispid);
    // Clients with an object of their own now (from any thread).
    std::size_t Clients() const;
    // From a client's line (any thread but the serving one): returns once
    // what the bus said until now has been heard, so a client that has left
    // by then has had its work given up. A file is made final only after it.
    void HearTheBus();

private:
    bool DispatchToClient(combus::BusRequest& r);
    void ClientGone(const std::string& name);
    void Stopping(int level);

    ITrassantAutomation* impl_ = nullptr;
    TrassantClientFactory newClient_;
    std::unique_ptr<combus::BusServer> server_;
    mutable std::mutex clientsM_;
    std::map<std::string, std::unique_ptr<TrassantClientLine>> clients_;
    std::vector<std::unique_ptr<TrassantClientLine>> leaving_; // finishing their last calls
    bool stopping_ = false; // on the serving thread
};

} // namespace Trassant_tlb
