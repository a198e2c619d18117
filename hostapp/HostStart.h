// What the host does before it serves, the same on every system: the store
// opened (the demo store made or renewed only under its lock), the host's core
// made over it, and the call journal in front of the core.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "hostapp/CallJournal.h"
#include "hostapp/HostOptions.h"
#include "hostapp/HostStore.h"
#include "hostapp/TrassantHost.h"
#include "hostserver/TrassantClient.h"

namespace hostapp {

// Where the host's own messages go: UTF-8 text to the standard output (1) or
// error (2) stream. The bytes as they are unless the system's main sets
// another writer first (on Windows, a console's own wide output, so the
// Russian lines are readable whatever its code page).
void SetHostMessageWriter(void (*write)(int stream, const std::string& text));

// The host's words: those of TRASSANT_HOST_ARGS first, then the command
// line's, less those `systemSwitch` takes (the system's own, such as COM's).
// false when the variable cannot be split, after saying why.
bool CollectHostArgs(int argc, char** argv, std::vector<std::string>& args,
                     const std::function<bool(const std::string&)>& systemSwitch = nullptr);
// The options from the words: -1 to serve, or the exit code of a host that
// ends at once (0 after the usage for --help, 2 after saying what is wrong).
int ReadHostOptions(const std::vector<std::string>& args, HostOptions& options);

// The journal in front of a new core (one reference, the caller's; the core
// is held by the journal, *core points at it). `lock` keeps the demo store's
// lock while the host serves. nullptr when the host cannot serve, after
// saying why on the standard error stream.
TCallJournal* StartHostCore(const HostOptions& options, DemoStoreLock& lock, TTrassantHost** core);

// A new client's object as the server hands it out: its own selection and
// computation over the one store, journalled in the one journal (which holds
// it), and how the server tells it to give up its work.
Trassant_tlb::TrassantClient NewServedClient(TTrassantHost* host, TCallJournal* journal);

// The computing thread announces the end of a computation through the server,
// which may be gone by then: the pointer is cleared before it is.
template <class Server> struct EndNotifier {
    std::mutex m;
    Server* server = nullptr;
    void operator()() {
        std::lock_guard lock(m);
        if (server) server->Notify(Trassant_tlb::DISPID_OnEndComputing);
    }
};

} // namespace hostapp
