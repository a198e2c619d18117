#include "platform/win/MessageBox.h"

#include <cstring>
#include <mutex>

// The system's code calls the system's MessageBoxA through the program's import
// table, like every call into a DLL. While an answerer is set, that table's
// entry for MessageBoxA leads here instead: every box, from any thread and any
// unit of the program, reaches the answerer with its exact text, caption and
// flags, and no window is made (the export command has no screen to show one
// on, and a test has nobody to press its buttons). With no answerer the entry
// is the system's function again, untouched.

namespace {

using MessageBoxAFunction = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);

std::mutex answererMutex;
MessageBoxAnswerer currentAnswerer;
MessageBoxAFunction systemMessageBoxA = nullptr;

MessageBoxAnswerer answerer() {
    std::lock_guard<std::mutex> lock(answererMutex);
    return currentAnswerer;
}

int WINAPI AnsweredMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (MessageBoxAnswerer a = answerer())
        // A box without a caption is titled "Ошибка" by the system.
        return a(MessageBoxRequest{text ? text : "", caption ? caption : "Ошибка", type});
    return systemMessageBoxA(owner, text, caption, type);
}

// The program's import table entry of `function` from `dll`; null when the
// program does not import it (then nothing in it can call it either).
void** ImportSlot(const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name != 0; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        // The names stay in the original thunks; the loader wrote the addresses
        // over the others.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void SetSlot(void** slot, void* value) {
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
    // One aligned pointer: a thread calling through it meanwhile sees the old
    // entry or the new one, either of which serves it.
    *static_cast<void* volatile*>(slot) = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

} // namespace

void SetMessageBoxAnswerer(MessageBoxAnswerer a) {
    std::lock_guard<std::mutex> lock(answererMutex);
    static void** const slot = ImportSlot("user32.dll", "MessageBoxA");
    if (!slot) {
        currentAnswerer = std::move(a);
        return;
    }
    if (!systemMessageBoxA) systemMessageBoxA = reinterpret_cast<MessageBoxAFunction>(*slot);
    currentAnswerer = std::move(a);
    SetSlot(slot, currentAnswerer ? reinterpret_cast<void*>(&AnsweredMessageBoxA)
                                  : reinterpret_cast<void*>(systemMessageBoxA));
}
