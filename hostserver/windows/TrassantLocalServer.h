// Serves ITrassantAutomation as the system's out-of-process server of a class
// (a local server, started by COM with -Embedding), with the type library the
// program carries as its resource 1: the system's type-library marshaller then
// carries the calls and the notifications. The Windows counterpart of
// hostserver/linux/TrassantServer.h.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "host/Trassant_tlb.h"
#include "hostserver/TrassantClient.h"

namespace Trassant_tlb {

// A new object for a client that asks COM for the class (the object with one
// reference, and how to give up its work): every client gets one of its own,
// and so its own selection and computation.
using TrassantClientFactory = std::function<TrassantClient()>;

// Why Run() returned.
enum class TrassantServerEnd {
    Stopped,    // Stop(), or the end of the user's session
    LastClient, // started by COM, and its last client has let it go
    Idle,       // no call and no work for the idle time
    Surplus,    // another host of the class serves the user, and this one has nobody left
};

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

// On the thread serving a client's call: false once that client has given the
// call up (COM's call cancellation, where the system has it) or its process
// has ended. A host asks before it makes a file final: held up (a paused
// process, a machine short of time) it may go on before its watch of the
// clients has seen the client go.
bool TrassantCallStillWanted();

class TrassantLocalServer {
public:
    // Serves the class `clsid`; `embedded`: COM started the program for a
    // client, so it ends when the last client has gone.
    TrassantLocalServer(TrassantClientFactory newClient, REFCLSID clsid, bool embedded);
    ~TrassantLocalServer();
    TrassantLocalServer(const TrassantLocalServer&) = delete;
    TrassantLocalServer& operator=(const TrassantLocalServer&) = delete;

    // Leave after that long without a call while no call is under way and
    // working() (a computation or a write of any client) is false, whatever
    // references the clients still hold; zero: never. Before Start().
    void SetIdleExit(std::chrono::milliseconds after, std::function<bool()> working);

    // On a thread in the multithreaded apartment: offers the class to COM and
    // puts an object in the running object table (unless another host of the
    // class already serves the user: then this one only serves the clients
    // COM hands it, and ends once it has none). A failure HRESULT when the
    // program's type library cannot be loaded or COM refuses the class.
    HRESULT Start();
    // Serves until Stop(), until the idle time has passed, or, when embedded,
    // until the last client has gone. Calls arrive on COM's threads
    // meanwhile, each client's in order; this thread watches the clients'
    // processes (the work of one that ended is given up and its objects let
    // go) and handles the messages of windows it made. Before it returns the
    // host stops in order: the class and the running object are withdrawn,
    // every later call answers CO_E_SERVER_STOPPING, the calls under way are
    // answered, and every object is disconnected from its clients.
    TrassantServerEnd Run();
    // From any thread. The first call stops in order (the computations are
    // cancelled; an export under way is written whole); a second one gives up
    // the files being written as well (E_ABORT, the temporary removed, the
    // target untouched).
    void Stop();
    // Stop() and wait up to `bound` for the calls under way to be answered;
    // then give up the files being written and wait as long again. For the
    // end of the session, after which the system may end the process.
    void StopAndFinish(std::chrono::milliseconds bound);
    // Hands the notification to the sinks advised on every object now. From
    // any thread: the computing thread announces DISPID_OnEndComputing.
    void Notify(DISPID dispid);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace Trassant_tlb
