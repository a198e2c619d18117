#include "platform/com/Apartment.h"

#include <initializer_list>

bool CoIsInitialized() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return false;
    // A thread of a process whose other thread entered the multithreaded
    // apartment may call into it, but has not entered one itself.
    return qualifier != APTTYPEQUALIFIER_IMPLICIT_MTA;
}

int CoProcessPendingMessages() {
    int handled = 0;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Not ours to take: the thread's own loop ends on it.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        ++handled;
    }
    return handled;
}

namespace {

// COM's call cancellation where the system keeps it: ole32 forwards it to
// combase on Windows. Wine 8 has none that works: its ole32 has no such
// exports (a call through the import library ends the process) and its
// combase's are stubs that end the process as well (both measured for
// CoCancelCall; CoTestCancel is a stub the same way). Under Wine they are
// therefore not called: E_NOTIMPL, as where no system has them, and the window
// falls back to its bounded wait for the run.
FARPROC CallCancellationFunction(const char* name) {
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return nullptr;
    for (const wchar_t* dll : {L"ole32.dll", L"combase.dll"})
        if (HMODULE module = GetModuleHandleW(dll) ? GetModuleHandleW(dll) : LoadLibraryW(dll))
            if (FARPROC fn = GetProcAddress(module, name)) return fn;
    return nullptr;
}

HRESULT WINAPI CancelCallOfTheSystem(DWORD threadId, ULONG timeout) {
    using Fn = HRESULT(WINAPI*)(DWORD, ULONG);
    static const auto found =
        reinterpret_cast<Fn>(reinterpret_cast<void*>(CallCancellationFunction("CoCancelCall")));
    return found ? found(threadId, timeout) : E_NOTIMPL;
}

HRESULT WINAPI TestCancelOfTheSystem() {
    using Fn = HRESULT(WINAPI*)();
    static const auto found =
        reinterpret_cast<Fn>(reinterpret_cast<void*>(CallCancellationFunction("CoTestCancel")));
    return found ? found() : E_NOTIMPL;
}

} // namespace

// The program's imports of CoCancelCall and CoTestCancel: defined here, so the
// import library's entries (bound to ole32 when the program loads) are not
// linked in.
extern "C" {
extern HRESULT(WINAPI* __imp_CoCancelCall)(DWORD, ULONG);
HRESULT(WINAPI* __imp_CoCancelCall)(DWORD, ULONG) = CancelCallOfTheSystem;
extern HRESULT(WINAPI* __imp_CoTestCancel)();
HRESULT(WINAPI* __imp_CoTestCancel)() = TestCancelOfTheSystem;
}
