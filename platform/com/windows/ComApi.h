// The platform's automation types and HRESULT codes: the system's own
// (<windows.h>, the OLE headers). Interface "long" is the system's LONG.
#pragma once

#include <windows.h>

#include <objbase.h>
#include <oaidl.h>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>

// The two RPC failures this layer names for a host that is gone; Windows has
// them only as Win32 codes (RPC_S_SERVER_UNAVAILABLE, RPC_S_CALL_FAILED).
inline constexpr HRESULT RPC_E_SERVER_UNAVAILABLE = static_cast<HRESULT>(0x800706BA);
inline constexpr HRESULT RPC_E_CALL_FAILED = static_cast<HRESULT>(0x800706BE);
