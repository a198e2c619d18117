// The Win32 functions, types and flags the system calls, declared by this
// layer itself on Linux (on Windows the system's headers declare them). Narrow
// ("A") texts are UTF-8 here.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "platform/com/Types.h"

using BOOL = int;
using INT = int;
using HWND = void*;
using HINSTANCE = void*;
using HLOCAL = void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPCVOID = const void*;
using LPDWORD = DWORD*;
using PUINT = UINT*;

// ---- Sleep, DebugBreak ------------------------------------------------------

void Sleep(DWORD milliseconds);

// Stops in the attached debugger, which may resume the program. Without a
// debugger the process would be ended by the trap: ask IsDebuggerPresent first.
void DebugBreak();
// True while another process traces this one (a debugger is attached).
bool IsDebuggerPresent();

// ---- FormatMessageA over the layer's own message table ---------------------

enum : DWORD {
    FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100,
    FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200,
    FORMAT_MESSAGE_FROM_STRING = 0x00000400,
    FORMAT_MESSAGE_FROM_HMODULE = 0x00000800,
    FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000,
};

enum : WORD { LANG_NEUTRAL = 0x00, SUBLANG_DEFAULT = 0x01 };
constexpr DWORD MAKELANGID(WORD primary, WORD sub) { return (DWORD(sub) << 10) | primary; }

// With FORMAT_MESSAGE_ALLOCATE_BUFFER, *(LPSTR*)buffer receives a text to free with
// LocalFree. Returns the text's length, or 0 when the code has no text.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, va_list* arguments);
HLOCAL LocalFree(HLOCAL mem);

// ---- MessageBoxA ------------------------------------------------------------

enum : UINT {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = MB_ICONHAND,
    MB_ICONSTOP = MB_ICONHAND,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = MB_ICONEXCLAMATION,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = MB_ICONASTERISK,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,
    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
    MB_MODEMASK = 0x3000,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Shows a modal box and returns the button pressed (IDOK ...). Called from a
// thread other than the main one, the box is shown by the main thread and the
// caller waits for the answer.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- ShellExecuteA over xdg-open -------------------------------------------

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

// ---- The version functions over an ELF section -----------------------------
// (platform/win/linux/VersionInfo.h tells where the block is kept.)

struct VS_FIXEDFILEINFO {
    DWORD dwSignature; // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// The size of buffer GetFileVersionInfoA needs for the file's block; 0 when the
// file cannot be read, is not ELF, or holds no well-formed block. *handle is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR filename, LPDWORD handle);

// Reads the file's block into `data` (`size` bytes, as GetFileVersionInfoSizeA
// said). A buffer too small for it fails rather than keeping a cut block.
BOOL GetFileVersionInfoA(LPCSTR filename, DWORD handle, DWORD size, LPVOID data);

// Looks a value up in a buffer filled by GetFileVersionInfoA:
//   "\"                         the VS_FIXEDFILEINFO, *size its bytes;
//   "\VarFileInfo\Translation"  (language, code page) pairs of 16-bit words, *size in bytes;
//   "\StringFileInfo\<key>\<name>" a NUL-terminated UTF-8 text, *size its bytes with the NUL.
// The pointer points into `block`. False when the path names nothing.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT size);
