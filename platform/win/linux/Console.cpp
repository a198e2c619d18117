#include "platform/win/Console.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include <QCoreApplication>

struct TConsoleApplication::Impl {
    QCoreApplication app;
    Impl(int& argc, char** argv) : app(argc, argv) {}
};

TConsoleApplication::TConsoleApplication(int& argc, char** argv)
    : impl_(std::make_unique<Impl>(argc, argv)) {}

TConsoleApplication::~TConsoleApplication() = default;

// A program's streams are its terminal's from the start here.
void UseStartingConsole() {}

void WriteConsoleText(int stream, const std::string& text) {
    std::FILE* file = stream == 2 ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

bool IsConsoleTerminal(int stream) {
    return ::isatty(stream) == 1;
}

int ConsoleColumns(int stream) {
    winsize size{};
    if (!IsConsoleTerminal(stream) || ::ioctl(stream, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

namespace {

// Written by the handler, read by the program: lock-free, so safe in a handler.
std::atomic<int> breakSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnBreak(int signal) {
    breakSignal.store(signal);
}

} // namespace

void WatchConsoleBreak() {
    struct sigaction action {};
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the handler serves once; a second signal acts as if none were set.
    // SA_RESTART: a call under way when the signal comes carries on to its end.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int ConsoleBreakSignal() {
    return breakSignal.load();
}
