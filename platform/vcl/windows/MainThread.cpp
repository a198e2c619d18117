// The main thread's calls on Windows: the thread that made the application
// object, whose message loop runs what other threads post to it through a
// message-only window of its own.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/vcl/Backend.h"
#include "platform/vcl/windows/Win32.h"

namespace vcl {

namespace {

// The calls other threads hand to the main thread, one posted message each,
// so they keep their order among the window's other messages. They are
// numbered, so that a round of the loop knows those posted after it began.
constexpr UINT RunCallMessage = WM_APP + 1;
struct PostedCall {
    std::uint64_t number;
    std::function<void()> call;
};
std::mutex callsMutex;
std::deque<PostedCall> calls;
std::uint64_t callsPosted = 0;
std::atomic<HWND> callWindow{nullptr};
std::atomic<DWORD> mainThread{0};

LRESULT CALLBACK CallWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != RunCallMessage) return DefWindowProcW(window, message, wParam, lParam);
    std::function<void()> call;
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        if (calls.empty()) return 0;
        call = std::move(calls.front().call);
        calls.pop_front();
    }
    try {
        call();
    } catch (...) {
        HandleEventException(nullptr);
    }
    return 0;
}

HWND MakeCallWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CallWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TrassantCalls";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
}

} // namespace

void StartMainThreadCalls() {
    mainThread = GetCurrentThreadId();
    callWindow = MakeCallWindow();
}

void EndMainThreadCalls() {
    HWND window = callWindow.exchange(nullptr);
    if (window) DestroyWindow(window);
    std::lock_guard<std::mutex> lock(callsMutex);
    calls.clear();
}

void WakeMessageLoop() {
    if (HWND window = callWindow.load()) PostMessageW(window, WM_NULL, 0, 0);
}

std::uint64_t CallsPosted() {
    std::lock_guard<std::mutex> lock(callsMutex);
    return callsPosted;
}

bool IsLaterCall(const MSG& msg, std::uint64_t posted) {
    if (msg.message != RunCallMessage || msg.hwnd != callWindow.load()) return false;
    std::lock_guard<std::mutex> lock(callsMutex);
    return !calls.empty() && calls.front().number > posted;
}

bool HasMainThread() {
    return callWindow.load() != nullptr;
}

bool OnMainThread() {
    return HasMainThread() && GetCurrentThreadId() == mainThread.load();
}

void PostToMainThread(std::function<void()> call) {
    HWND w = callWindow.load();
    if (!w) return;
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        calls.push_back({++callsPosted, std::move(call)});
    }
    PostMessageW(w, RunCallMessage, 0, 0);
}

} // namespace vcl
