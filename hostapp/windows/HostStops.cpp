#include "hostapp/windows/HostStops.h"

#include <chrono>
#include <mutex>

#include <windows.h>

#include "hostserver/windows/TrassantLocalServer.h"

namespace hostapp {

namespace {

// The console's handler runs on a thread of its own: the server is not let go
// while it uses it.
std::mutex gServerM;
Trassant_tlb::TrassantLocalServer* gServer = nullptr;
HWND gWindow = nullptr;

// The system gives a program a few seconds at the session's end; a call under
// way that takes longer gives up its file rather than leave half of it.
constexpr std::chrono::milliseconds kSessionEndBound{4000};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    std::lock_guard lock(gServerM);
    Trassant_tlb::TrassantLocalServer* server = gServer;
    if (!server) return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        server->Stop();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns.
        server->StopAndFinish(kSessionEndBound);
        return TRUE;
    default:
        return FALSE;
    }
}

// On the server's own thread, while it serves.
LRESULT CALLBACK OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Trassant_tlb::TrassantLocalServer* server = gServer;
    switch (message) {
    case WM_QUERYENDSESSION:
        if (server) server->Stop();
        return TRUE;
    case WM_ENDSESSION:
        if (wParam && server) server->StopAndFinish(kSessionEndBound);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

void WatchForStops(Trassant_tlb::TrassantLocalServer& server) {
    {
        std::lock_guard lock(gServerM);
        gServer = &server;
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    WNDCLASSW wc{};
    wc.lpfnWndProc = OnWindowMessage;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kHostWindowClass;
    RegisterClassW(&wc);
    // Top-level and never shown: only such a window hears of the session's end.
    gWindow = CreateWindowExW(0, kHostWindowClass, L"trassant-host", WS_OVERLAPPED, 0, 0, 0, 0,
                              nullptr, nullptr, wc.hInstance, nullptr);
}

void StopWatchingForStops() {
    if (gWindow) DestroyWindow(gWindow);
    gWindow = nullptr;
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    std::lock_guard lock(gServerM);
    gServer = nullptr;
}

} // namespace hostapp
