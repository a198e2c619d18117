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
