#include "platform/win/MessageBox.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/rtl/Strings.h"

// The system's code calls the system's MessageBoxA through the program's import
// table, like every call into a DLL. While an answerer is set, that table's
// entry for MessageBoxA leads here instead: every box, from any thread and any
// unit of the program, reaches the answerer with its exact text, caption and
// flags, and no window is made (the export command has no screen to show one
// on, and a test has nobody to press its buttons). With no answerer the entry
// is the system's function again, untouched. The window layer's own boxes (the
// standard error display) call MessageBoxW with UTF-16 texts: its entry is
// taken the same way, and the answerer gets those texts as UTF-8.

namespace {

using MessageBoxAFunction = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
using MessageBoxWFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);

std::mutex answererMutex;
MessageBoxAnswerer currentAnswerer;
MessageBoxAFunction systemMessageBoxA = nullptr;
MessageBoxWFunction systemMessageBoxW = nullptr;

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

std::string Utf8(LPCWSTR text) {
    if (!text) return {};
    return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

int WINAPI AnsweredMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (MessageBoxAnswerer a = answerer())
        return a(MessageBoxRequest{Utf8(text), caption ? Utf8(caption) : "Ошибка", type});
    return systemMessageBoxW(owner, text, caption, type);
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
    static void** const slotA = ImportSlot("user32.dll", "MessageBoxA");
    static void** const slotW = ImportSlot("user32.dll", "MessageBoxW");
    if (slotA && !systemMessageBoxA)
        systemMessageBoxA = reinterpret_cast<MessageBoxAFunction>(*slotA);
    if (slotW && !systemMessageBoxW)
        systemMessageBoxW = reinterpret_cast<MessageBoxWFunction>(*slotW);
    currentAnswerer = std::move(a);
    if (slotA)
        SetSlot(slotA, currentAnswerer ? reinterpret_cast<void*>(&AnsweredMessageBoxA)
                                       : reinterpret_cast<void*>(systemMessageBoxA));
    if (slotW)
        SetSlot(slotW, currentAnswerer ? reinterpret_cast<void*>(&AnsweredMessageBoxW)
                                       : reinterpret_cast<void*>(systemMessageBoxW));
}
