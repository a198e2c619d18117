// A host that is gone: its process ended, or the connection to it broke. Every
// later call fails the same way, so the module asks about it once and then
// ends what it was doing, as a stop does; a host that is still there and
// fails a call is asked about at each failure. One list of the statuses that
// say so, for both systems: the Linux transport gives a peer that left the bus
// the codes COM gives a server that went.
#pragma once

#include <string>

#include "platform/com/OleErrors.h"
#include "platform/com/Types.h"

// Whether a failed call's status says that the host is gone.
bool HostGone(HRESULT hr);

// Raised by a call that fails because the host is gone, once the user has
// been asked about the host's going and did not choose to terminate (or was
// asked before, by an earlier call): the run or the list ends there, with no
// further box. The message is the report line of the call.
class EHostGone : public EOleException {
public:
    using EOleException::EOleException;
};

// Why a failed host call ended a run, in the module's words, followed by the
// system's text for the status: a host that went, or a call it failed.
std::string HostCallFailedText(HRESULT hr);
