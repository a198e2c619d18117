// ShellExecuteA: hands a web address, a mailto link or a file to the user's
// default programs (xdg-open). Narrow texts are UTF-8.
#pragma once

#include <string>

using HWND = void*;
using HINSTANCE = void*;
using LPCSTR = const char*;
using INT = int;

enum : INT { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOW = 5 };

// Failure results; success is any value above 32.
enum : INT {
    SE_ERR_FNF = 2, // nothing to open, or no program to open it with
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_NOASSOC = 31, // a verb other than "open"
};

// Opens `file` with the verb "open" (or nullptr, the default verb). The text is
// given to the opener as one argument, unchanged, without a shell, and the call
// does not wait for the opened program. `parameters` and `show` have no meaning
// for the opener and are ignored; `directory`, when given, is its working folder.
// Returns a value above 32 when the opener started, else one of SE_ERR_*.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, INT show);

// Test seam: the program run instead of xdg-open (empty: xdg-open again).
void SetShellOpener(std::string program);
