// trassant-host as a process of its own for the end-to-end tests and the
// benchmarks: a bus daemon of the test's, the host spawned on it, its exit.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

// The build folder (TRASSANT_BUILD_DIR, set by the test's CMake), or ".".
std::string BuildDir();
// What a shell command prints on its standard output.
std::string Shell(const std::string& cmd);
// Whether the host's bus name has an owner; busOption is "--session" or
// "--bus=ADDRESS" as dbus-send takes it.
bool NameHasOwner(const std::string& busOption);

// The activation environment of the bus (busOption as for NameHasOwner): the
// next host the bus starts keeps its data in dataHome and takes hostArgs as
// TRASSANT_HOST_ARGS. False when the bus refused it.
bool SetHostEnvironment(const std::string& busOption, const std::string& dataHome,
                        const std::string& hostArgs);

// A bus daemon of the test's own, so the test can take it away; with the
// build's session configuration unless given another.
class OwnBus {
public:
    explicit OwnBus(const std::string& configFile = "");
    ~OwnBus();
    OwnBus(const OwnBus&) = delete;
    OwnBus& operator=(const OwnBus&) = delete;
    void Stop();
    bool Running() const { return daemon_ != 0 && !address_.empty(); }
    const std::string& Address() const { return address_; }
    std::string Option() const { return "--bus=" + address_; }

    // trassant-host on this bus, with the given options and data folder; with
    // fileSizeLimit > 0 under that RLIMIT_FSIZE (bytes). Its standard error
    // goes to stderrFile when one is named. 0 when it cannot be started.
    pid_t SpawnHost(const std::string& options, const std::string& dataFolder,
                    long fileSizeLimit = 0, const std::string& stderrFile = "") const;

private:
    pid_t daemon_ = 0;
    std::string address_;
};

// The process's exit status within that many seconds, or -1 (and it is killed);
// 128 + the signal's number when a signal ended it.
int ExitStatus(pid_t pid, int seconds = 10);
// Waits until the host's name is owned on the bus (ten seconds at most).
bool WaitForName(const std::string& busOption);
// The process's peak resident memory (VmHWM) in kB, or -1.
long PeakMemoryKb(pid_t pid);
// The process's resident memory now (VmRSS) in kB, or -1.
long ResidentMemoryKb(pid_t pid);

// Asks the bus to start the host (StartServiceByName), as the module's
// CoCreateInstance does; false when the bus could not.
bool StartHostService(const std::string& busOption);
// The process that owns the host's name on the bus, or 0 when none does.
pid_t HostNameOwnerPid(const std::string& busOption);
// Whether a process of that id exists (a zombie counts as gone).
bool ProcessAlive(pid_t pid);
// Waits up to `seconds` for a process that is not our child to end; false when it did not.
bool WaitProcessGone(pid_t pid, double seconds);
// Waits up to `seconds` until the folder holds a file whose name starts with
// ".trassant-" (a file being written); false when none came.
bool WaitForTemporary(const std::string& folder, double seconds);
// The names in the folder that start with ".trassant-".
std::vector<std::string> Temporaries(const std::string& folder);

} // namespace e2e
