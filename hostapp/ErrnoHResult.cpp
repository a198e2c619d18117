#include "hostapp/ErrnoHResult.h"

#include <cerrno>

#include "platform/com/HResult.h"

namespace hostapp {

HRESULT HResultFromErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return MakeHResult(0x80070003); // path not found
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return E_ACCESSDENIED;
    case ENOSPC:
#ifdef EDQUOT // not a code of Windows's C runtime
    case EDQUOT:
#endif
        return MakeHResult(0x80070070); // disk full
    case EFBIG:
        return MakeHResult(0x800700DF); // file too large
    case EIO:
        return MakeHResult(0x8007001D); // write fault
    case EEXIST:
        return MakeHResult(0x800700B7); // already exists
    case ENAMETOOLONG:
        return MakeHResult(0x800700CE); // file name too long
    case ENOMEM:
        return E_OUTOFMEMORY;
    case ECANCELED:
        return E_ABORT;
    default:
        return E_FAIL;
    }
}

} // namespace hostapp
