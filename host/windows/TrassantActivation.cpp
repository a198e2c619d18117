#include "host/TrassantActivation.h"

namespace Trassant_tlb {

// The proxy of another process's object is the system's: its type-library
// marshaller reads the interface from the library the host registered.
void PrepareTrassantActivation(REFCLSID) {}

} // namespace Trassant_tlb
