// A console program's window-subsystem twin of the same name beside it: the
// .com that a console finds first (PATHEXT) starts the .exe, as a double
// click would, or runs it and waits for it, so that cmd and PowerShell wait
// too and get its exit code.
#pragma once

#include <string>

// This process's own command line without the program's name: the words it
// was given, as they were typed.
std::wstring OwnArguments();

// Starts the program of this one's name with `extension` (L".exe") in this
// one's folder, with `arguments`. Waiting: its exit code once it has ended;
// not waiting: 0 once it has started. -1 when it cannot be started (the
// system's error in GetLastError()).
int RunProgramBeside(const wchar_t* extension, const std::wstring& arguments, bool wait);
