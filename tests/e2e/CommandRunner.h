// The export command as a user's shell or scheduler starts it, against a host
// of the case's own, with the user's folders (the command's state, the host's
// demo fleet) in the case's folder: the same cases run on each system
// (tests/e2e/<system>/CommandRunner.cpp: a private bus on Linux, the host
// registered in the Wine prefix on Windows).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace e2e {

struct TCommandResult {
    int code = -1; // -1: it did not end in bounds (and was ended)
    std::string out, err;
};

class TRunningCommand {
public:
    virtual ~TRunningCommand() = default;
    // Whether the command's standard output has shown `text` within the bound.
    virtual bool WaitForOutput(const std::string& text, int seconds) = 0;
    // The system's way to stop a run from outside: SIGTERM on Linux (as
    // systemd stops a timer's service); on Windows the process is ended
    // outright (a machine switched off in the night).
    virtual void Stop() = 0;
    virtual TCommandResult Wait() = 0;
};

class TCommandHost {
public:
    // `folder`: the case's own, made beforehand.
    explicit TCommandHost(std::string folder);
    ~TCommandHost();
    TCommandHost(const TCommandHost&) = delete;
    TCommandHost& operator=(const TCommandHost&) = delete;

    // The host the next command starts takes these options (trassant-host
    // --help); a host still running with others is let go first.
    void SetHostArgs(const std::string& args);
    // The folder the command keeps its record of completed days and its log in.
    std::string StateFolder() const;
    // The system's separator of a path's parts.
    static const char* Delim();
    // Whether Stop() lets the command end as it would end for a stop (and
    // write its log), rather than ending it outright.
    static bool StopIsOrderly();

    std::unique_ptr<TRunningCommand> Start(const std::vector<std::string>& args,
                                           const std::string& name);
    TCommandResult Run(const std::vector<std::string>& args, const std::string& name) {
        return Start(args, name)->Wait();
    }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace e2e
