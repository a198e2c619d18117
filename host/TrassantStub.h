// Internal to the transport: the stub that answers bus calls with a host's
// implementation of ITrassantAutomation.
#pragma once

#include "host/Trassant_tlb.h"
#include "platform/com/BusServer.h"

namespace Trassant_tlb {

// Answers one call: the entry's HRESULT, then the value of a read. A call of the
// wrong shape gets InvalidArgs; false for a member the table does not have.
bool DispatchTrassant(ITrassantAutomation* impl, combus::BusRequest& request);

} // namespace Trassant_tlb
