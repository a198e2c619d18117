// Serves an ITrassantAutomation implementation on the session bus: each bus
// call is dispatched to the implementation by the stub generated from the entry
// table, on the thread that runs the server.
#pragma once

#include <memory>
#include <string>

#include "host/TrassantTransport.h"

namespace combus {
class BusServer;
}

namespace Trassant_tlb {

class TrassantServer {
public:
    // Holds a reference to impl for its lifetime. busName defaults to
    // TrassantBusName().
    explicit TrassantServer(ITrassantAutomation* impl, std::string busName = TrassantBusName());
    ~TrassantServer();
    TrassantServer(const TrassantServer&) = delete;
    TrassantServer& operator=(const TrassantServer&) = delete;

    // Opens the server's connection, serves the object at kTrassantObjectPath and
    // takes the bus name. CO_E_SERVER_EXEC_FAILURE when another host owns the
    // name, RPC_E_SERVER_UNAVAILABLE without a session bus.
    HRESULT Start();
    // Serves until Stop() (returns 0) or until the bus goes away (returns 1). On
    // the thread that called Start().
    int Run();
    // From any thread (a signal handler should rather use a self-pipe).
    void Stop();
    // Emits Notify(dispid) to the subscribed clients. From any thread: the
    // computing thread announces DISPID_OnEndComputing this way.
    void Notify(DISPID dispid);

private:
    ITrassantAutomation* impl_;
    std::unique_ptr<combus::BusServer> server_;
};

} // namespace Trassant_tlb
