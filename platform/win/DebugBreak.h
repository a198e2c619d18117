// DebugBreak and IsDebuggerPresent: the system's on Windows; on Linux a trap
// signal and the kernel's word on whether a tracer is attached.
#pragma once

#include <WinApi.h>
