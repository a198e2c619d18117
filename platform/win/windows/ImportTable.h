// The program's import table: the entries through which its code calls the
// system's DLLs. The COM layer takes one of them for a while under Wine (its
// class table, platform/com/windows/Activation.cpp, says why) and gives it back.
#pragma once

#include <windows.h>

// The program's import table entry of `function` from `dll`; null when the
// program does not import it (then nothing in it can call it either).
void** ImportSlot(const char* dll, const char* function);

// Points the entry elsewhere; a thread calling through it meanwhile gets the
// old function or the new one.
void SetImportSlot(void** slot, void* function);
