// What the client component does before it asks the system for the host's
// object: the system's means of reaching an object in another process must
// know the interface.
#pragma once

#include "platform/com/Types.h"

namespace Trassant_tlb {

// Idempotent, any thread. On Linux it names the bus proxy that activation and
// running-object lookup hand back for the class; on Windows the system's
// type-library marshaller serves the interface (registered with the host), so
// there is nothing to name.
void PrepareTrassantActivation(REFCLSID clsid);

} // namespace Trassant_tlb

namespace Trassant_tlb {

// Has the system start the host now, unless it runs, without waiting for it:
// the window asks for the host only once it is made, and a host that was not
// running has started meanwhile beside it. Connecting is left to the client
// component's first call, as before.
void StartTrassantAhead();

} // namespace Trassant_tlb
