// A bound on a program's last steps. Letting go of another program's objects
// and leaving the apartment wait on that program and on the system's COM,
// either of which may never answer; a command that has done its work and said
// so must end all the same, with the exit code it has decided.
#pragma once

#include <chrono>
#include <memory>

// From its making, the process has `bound` to end by itself; after that it is
// ended at once with `code`, whatever its threads wait for. Destroyed before
// then, it ends nothing.
class TExitDeadline {
public:
    TExitDeadline(std::chrono::milliseconds bound, int code);
    ~TExitDeadline();
    TExitDeadline(const TExitDeadline&) = delete;
    TExitDeadline& operator=(const TExitDeadline&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Ends the calling process at once with `code`: no destructor, handler or
// library's clean-up runs (any of them may be what waits). What the program
// wrote through WriteConsoleText is out already: it flushes every line.
[[noreturn]] void EndProcessAtOnce(int code);
