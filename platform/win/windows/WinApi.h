// The Win32 functions, types and flags the system calls: the system's own.
// Every program of the build carries a manifest that makes UTF-8 its "ANSI"
// code page (cmake/windows/program.manifest), so the "A" functions take and
// give UTF-8, as the layer's narrow texts are everywhere.
#pragma once

#include <windows.h>

#include <shellapi.h>
#include <winver.h>

// The layer's file functions (platform/win/Files.h) carry these names, as the
// runtime library's do; the system's are still there as DeleteFileA/W and
// GetModuleFileNameA/W.
#undef DeleteFile
#undef GetModuleFileName

// Every message box of the program is the layer's (platform/win/MessageBox.h):
// it goes to the answerer a test or the export command has set, and otherwise
// to the system's box. The system's code calls it by the system's name.
int LayerMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#define MessageBoxA LayerMessageBoxA
