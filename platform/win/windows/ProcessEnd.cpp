#include <windows.h>

#include "platform/win/ExitDeadline.h"

void EndProcessAtOnce(int code) {
    // Not ExitProcess: it calls every library's detach first, and the one
    // that waits (COM's, for a peer that never answers) would hold it too.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    // TerminateProcess of the process itself does not return; should it fail,
    // ExitProcess still ends it.
    ExitProcess(static_cast<UINT>(code));
}
