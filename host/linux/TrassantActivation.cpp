/*
 * Registers the bus proxy for a class before activating it.
 */
#include "host/TrassantActivation.h"

#include "host/linux/TrassantTransport.h"

namespace Trassant_tlb {

void PrepareTrassantActivation(REFCLSID clsid) {
    RegisterTrassantProxy(clsid);
}

} // namespace Trassant_tlb
