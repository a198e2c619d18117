// Internal to the bus server: the stub that answers bus calls with a host's
// implementation of ITrassantAutomation.
#pragma once

#include <functional>

#include "host/Trassant_tlb.h"
#include "platform/com/linux/BusServer.h"

namespace Trassant_tlb {

// The work of one call: runs the entry and replies (its HRESULT, then the value
// of a read) through the replier it is given. It owns the call's arguments, so
// it may run on another thread after the request is gone.
using TrassantWork = std::function<void(combus::BusReplier&)>;

// Reads the call's arguments into *work. A call of the wrong shape is answered
// with InvalidArgs at once and *work stays empty; false for a member the table
// does not have.
bool PrepareTrassant(ITrassantAutomation* impl, combus::BusRequest& request, TrassantWork* work);
// Answers one call at once, on the calling thread.
bool DispatchTrassant(ITrassantAutomation* impl, combus::BusRequest& request);
// Answers one call at once with hr (and an empty value for a read) without
// serving it, in the shape the entry's caller expects; false for a member the
// table does not have.
bool RefuseTrassant(combus::BusRequest& request, HRESULT hr);

} // namespace Trassant_tlb
