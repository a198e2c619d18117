// Child processes for the Windows tests of what the host leaves behind: one
// that stays (a host at work) and one that has ended (a host that was killed).
#pragma once

#include <cstdint>

#include <windows.h>

namespace hostapp::test {

// cmd.exe without a window. Made to stay, it is suspended (it does nothing)
// until the object goes; else it ends at once.
class ChildProcess {
public:
    explicit ChildProcess(bool stays) {
        char stay[] = "cmd.exe", end[] = "cmd.exe /c exit 0";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        if (!CreateProcessA(nullptr, stays ? stay : end, nullptr, nullptr, FALSE,
                            (stays ? CREATE_SUSPENDED : 0) | CREATE_NO_WINDOW, nullptr, nullptr,
                            &si, &pi_))
            pi_ = {};
        FILETIME created{}, exited, kernel, user;
        if (pi_.hProcess && GetProcessTimes(pi_.hProcess, &created, &exited, &kernel, &user))
            created_ =
                static_cast<std::uint64_t>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
    }
    ~ChildProcess() {
        if (!pi_.hProcess) return;
        TerminateProcess(pi_.hProcess, 0);
        LetGo();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return created_ != 0; }
    DWORD Id() const { return pi_.dwProcessId; }
    // 100 ns steps since 1601, as GetProcessTimes gives it.
    std::uint64_t Created() const { return created_; }
    void WaitForEnd() const {
        if (pi_.hProcess) WaitForSingleObject(pi_.hProcess, INFINITE);
    }
    // Closes its handles: the object of an ended process goes with the last.
    void LetGo() {
        if (!pi_.hProcess) return;
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
        pi_.hThread = pi_.hProcess = nullptr;
    }

private:
    PROCESS_INFORMATION pi_{};
    std::uint64_t created_ = 0;
};

// The id of a process that has ended and is gone.
inline DWORD EndedProcessId() {
    ChildProcess p(false);
    p.WaitForEnd();
    return p.Id();
}

} // namespace hostapp::test
