// A system error (errno) as the host's HRESULT.
#pragma once

#include "platform/com/Types.h"

namespace hostapp {

// HRESULT_FROM_WIN32 of the matching error: 0x80070070 disk full, 0x800700DF
// file too large, ...; ECANCELED, a write given up, is E_ABORT.
HRESULT HResultFromErrno(int err);

} // namespace hostapp
