// A client's object as a server hands it out, and how the server tells the
// object to give up its work from another thread than the one serving its
// calls: the client went away, or the host is stopping. The same on every
// system; each system's server decides when.
#pragma once

#include <functional>

#include "host/Trassant_tlb.h"

namespace Trassant_tlb {

// How much of a client's work the server wants given up: its computation
// (the host stops), or that and a file being written as well (the client
// went away, or the host was told twice to stop).
enum class TrassantClientStop { Computing, Everything };

// A client's object (one reference) and how to tell it to give up its work
// while one of its calls runs on another thread.
struct TrassantClient {
    TrassantClient(ITrassantAutomation* object = nullptr) : impl(object) {}
    TrassantClient(ITrassantAutomation* object, std::function<void(TrassantClientStop)> stopWork)
        : impl(object), stop(std::move(stopWork)) {}
    ITrassantAutomation* impl;
    std::function<void(TrassantClientStop)> stop; // may be empty
};

} // namespace Trassant_tlb
