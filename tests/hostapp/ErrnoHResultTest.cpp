// The system's errors as the HRESULTs a client reads: each one its own
// Windows error, so the window can tell a full disk from a missing folder.
#include <gtest/gtest.h>

#include <cerrno>

#include "hostapp/ErrnoHResult.h"
#include "platform/com/HResult.h"

namespace hostapp {
namespace {

struct ErrnoCase {
    int err;
    HRESULT hr;
};
const ErrnoCase kErrnoCases[] = {
    {ENOENT, MakeHResult(0x80070003)},       {ENOTDIR, MakeHResult(0x80070003)},
    {EACCES, E_ACCESSDENIED},                {EPERM, E_ACCESSDENIED},
    {EROFS, E_ACCESSDENIED},                 {EISDIR, E_ACCESSDENIED},
    {ENOSPC, MakeHResult(0x80070070)},       {EFBIG, MakeHResult(0x800700DF)},
    {EIO, MakeHResult(0x8007001D)},          {EEXIST, MakeHResult(0x800700B7)},
    {ENAMETOOLONG, MakeHResult(0x800700CE)}, {ENOMEM, E_OUTOFMEMORY},
    {ECANCELED, E_ABORT},                    {EINVAL, E_FAIL},
    {0x7fff, E_FAIL},
};

TEST(ErrnoHResult, EachErrorHasItsOwnStatus) {
    for (const ErrnoCase& c : kErrnoCases)
        EXPECT_EQ(HResultFromErrno(c.err), c.hr) << "errno " << c.err;
}

} // namespace
} // namespace hostapp
