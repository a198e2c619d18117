// The introspection document of the host's object, expanded from the entry
// table, so that bus tools and viewers list every entry with its types.
#pragma once

#include <string>

namespace Trassant_tlb {

// A whole D-Bus introspection document for kTrassantObjectPath: the standard
// Peer and Introspectable interfaces, and kTrassantInterface with one method
// per table entry (in-arguments the entry's, out-arguments the HRESULT "hr"
// and, for a read, "Value") and the Notify(i dispid) signal.
std::string TrassantBusInterfaceXml();

} // namespace Trassant_tlb
