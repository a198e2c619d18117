#include "platform/win/MessageBox.h"

#include <mutex>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/win/windows/ImportTable.h"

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
        SetImportSlot(slotA, currentAnswerer ? reinterpret_cast<void*>(&AnsweredMessageBoxA)
                                             : reinterpret_cast<void*>(systemMessageBoxA));
    if (slotW)
        SetImportSlot(slotW, currentAnswerer ? reinterpret_cast<void*>(&AnsweredMessageBoxW)
                                             : reinterpret_cast<void*>(systemMessageBoxW));
}
