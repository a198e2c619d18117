// DebugBreak and the test for an attached debugger.
#pragma once

// Stops in the attached debugger, which may resume the program. Without a
// debugger the process would be ended by the trap: ask IsDebuggerPresent first.
void DebugBreak();
// True while another process traces this one (a debugger is attached).
bool IsDebuggerPresent();
