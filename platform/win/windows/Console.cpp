#include "platform/win/Console.h"

#include <io.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <windows.h>

#include "platform/win/windows/WideText.h"

// The console's code page stays the shell's: the program's lines reach a
// console as wide characters (WriteConsoleText), so nothing is changed that a
// second Ctrl+C, ending the program at once, would leave changed.
struct TConsoleApplication::Impl {};

TConsoleApplication::TConsoleApplication(int&, char**) : impl_(std::make_unique<Impl>()) {}

TConsoleApplication::~TConsoleApplication() = default;

namespace {

bool StandardHandle(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

} // namespace

void UseStartingConsole() {
    // Output that goes to a pipe or a file already stays there.
    if (StandardHandle(STD_OUTPUT_HANDLE) || StandardHandle(STD_ERROR_HANDLE)) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
    std::freopen("CONIN$", "r", stdin);
}

namespace {

HANDLE HandleOf(int stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(stream));
}

// Written by the handler's thread, read by the program: lock-free.
std::atomic<int> breakSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

BOOL WINAPI OnBreak(DWORD event) {
    int signal = 0;
    if (event == CTRL_C_EVENT)
        signal = SIGINT;
    else if (event == CTRL_BREAK_EVENT)
        signal = SIGTERM;
    else
        return FALSE; // the console closes, or the user logs off: the system's way
    int none = 0;
    // The first request sets the flag; a second one ends the process as usual,
    // for a program that does not stop.
    return breakSignal.compare_exchange_strong(none, signal) ? TRUE : FALSE;
}

} // namespace

void WriteConsoleText(int stream, const std::string& text) {
    std::FILE* file = stream == 2 ? stderr : stdout;
    std::fflush(file);
    const HANDLE handle = HandleOf(_fileno(file));
    DWORD mode = 0;
    if (!text.empty() && GetConsoleMode(handle, &mode)) {
        const std::wstring wide = WideFromUtf8(text);
        // A console takes a bounded amount per call: written in pieces.
        for (std::size_t at = 0; at < wide.size();) {
            DWORD written = 0;
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
            if (!WriteConsoleW(handle, wide.data() + at, piece, &written, nullptr) || written == 0)
                break;
            at += written;
        }
        return;
    }
    // A file or a pipe: UTF-8, each line ended with CR LF by the text mode.
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

bool IsConsoleTerminal(int stream) {
    // _isatty also says yes for NUL, which is no terminal to draw on.
    DWORD mode = 0;
    return GetConsoleMode(HandleOf(stream), &mode) != 0;
}

int ConsoleColumns(int stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(HandleOf(stream), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void WatchConsoleBreak() {
    SetConsoleCtrlHandler(OnBreak, TRUE);
}

int ConsoleBreakSignal() {
    return breakSignal.load();
}
