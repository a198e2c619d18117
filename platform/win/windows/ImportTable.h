// The program's import table: the entries through which its code calls the
// system's DLLs. A few of the layer's services take one of them for a while
// (the tests' message-box answerer) and give it back.
#pragma once

#include <windows.h>

// The program's import table entry of `function` from `dll`; null when the
// program does not import it (then nothing in it can call it either).
void** ImportSlot(const char* dll, const char* function);

// Points the entry elsewhere; a thread calling through it meanwhile gets the
// old function or the new one.
void SetImportSlot(void** slot, void* function);
