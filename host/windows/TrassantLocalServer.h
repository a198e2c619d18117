// Serves ITrassantAutomation as the system's out-of-process server of a class
// (a local server, started by COM with -Embedding), with the type library the
// program carries as its resource 1: the system's type-library marshaller then
// carries the calls and the notifications. The Windows counterpart of
// host/linux/TrassantServer.h.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/Trassant_tlb.h"

namespace Trassant_tlb {

// A new object (one reference): every client that asks COM for the class gets
// one of its own, and so its own selection and computation.
using TrassantClientFactory = std::function<ITrassantAutomation*()>;

// Registers the class for the current user (HKEY_CURRENT_USER\Software\Classes,
// no administrator needed): the class's local server is `program`, and the type
// library embedded in it is registered with its interfaces, so the system's
// marshaller serves them. `program` is a UTF-8 path.
HRESULT RegisterTrassantServer(const std::string& program, REFCLSID clsid);
// Undoes RegisterTrassantServer of `program`; what is not registered is no
// failure, and a class that names another server (the machine's) stays.
HRESULT UnregisterTrassantServer(const std::string& program, REFCLSID clsid);
// Whether `arg` is the switch `name` that COM and installers give a local
// server ("-Embedding", "/RegServer"): '/' or '-' first, in any case.
bool IsServerSwitch(const std::string& arg, const char* name);

class TrassantLocalServer {
public:
    // Serves the class `clsid`; `embedded`: COM started the program for a
    // client, so it ends when the last client has gone.
    TrassantLocalServer(TrassantClientFactory newClient, REFCLSID clsid, bool embedded);
    ~TrassantLocalServer();
    TrassantLocalServer(const TrassantLocalServer&) = delete;
    TrassantLocalServer& operator=(const TrassantLocalServer&) = delete;

    // On a thread in the multithreaded apartment: offers the class to COM and
    // puts an object in the running object table. A failure HRESULT when the
    // program's type library cannot be loaded or COM refuses the class.
    HRESULT Start();
    // Serves until Stop(), or, when embedded, until the last client has gone.
    // Calls arrive on COM's threads meanwhile, each client's in order.
    void Run();
    // From any thread.
    void Stop();
    // Hands the notification to the sinks advised on every object now. From
    // any thread: the computing thread announces DISPID_OnEndComputing.
    void Notify(DISPID dispid);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace Trassant_tlb
