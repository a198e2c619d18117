// ITrassantAutomation on the session bus: the names, and the client proxy
// generated from the entry table.
//
// The client makes the proxy available before it activates the host:
//   Trassant_tlb::RegisterTrassantProxy();          // once, idempotent
//   CoCreateInstance(CLSID_TrassantAutomation, nullptr, CLSCTX_SERVER, IID_IUnknown, &p);
// The proxy answers IUnknown, IDispatch, ITrassantAutomation and
// IConnectionPointContainer (the point of DIID_ITrassantAutomationEvents hands
// the host's Notify(dispid) to advised sinks on the proxy's thread). It belongs
// to the apartment that made it and answers RPC_E_WRONG_THREAD elsewhere.
#pragma once

#include <string>

#include "host/Trassant_tlb.h"

namespace Trassant_tlb {

inline constexpr char kTrassantObjectPath[] = "/org/trassant/Automation";
inline constexpr char kTrassantInterface[] = "org.trassant.Automation1";
inline constexpr char kTrassantNotify[] = "Notify";

// "org.trassant.Automation.C" and the hex digits of CLSID_TrassantAutomation.
std::string TrassantBusName();

// Lets bus activation and running-object lookup of clsid hand back this proxy.
// Idempotent, any thread. Another class id serves test hosts.
void RegisterTrassantProxy(REFCLSID clsid = CLSID_TrassantAutomation);

// A proxy for the object served by busName (a unique or well-known name; a
// well-known one is resolved to its current owner, so a host that restarts is
// not silently taken for the old one), in the calling apartment.
HRESULT CreateTrassantProxy(const char* busName, REFIID riid, void** ppv);

} // namespace Trassant_tlb
