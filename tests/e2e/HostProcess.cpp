/*
 * Gives end-to-end tests a private session bus and the means to watch the host on it. OwnBus
 * starts a dbus-daemon, reads the address it prints and stops it on destruction. SpawnHost uses
 * that address to launch the host directly, while SetHostEnvironment and StartHostService shape
 * and trigger the bus's own start of it. The bus queries run dbus-send through a shell and search
 * its printed reply for a marker. Process state comes from /proc and waitpid, and the waits poll
 * against a deadline.
 */
#include "tests/e2e/HostProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "host/linux/TrassantTransport.h"

// Handed to posix_spawnp so the daemon inherits the test's full environment.
extern char** environ;

namespace e2e {

// Defaults to the current directory, which then anchors both the bus config and the host
// executable path.
std::string BuildDir() {
    const char* d = std::getenv("TRASSANT_BUILD_DIR");
    return d ? d : ".";
}

// Returns only the command's standard output, empty if popen fails; its exit status is ignored.
std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// A failed dbus-send prints nothing on stdout, so any error reads as no owner.
bool NameHasOwner(const std::string& busOption) {
    return Shell("dbus-send " + busOption +
                 " --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                 "org.freedesktop.DBus.NameHasOwner string:" +
                 Trassant_tlb::TrassantBusName() + " 2>/dev/null")
               .find("boolean true") != std::string::npos;
}

// 200 polls 50 ms apart give about ten seconds, plus each dbus-send's own time.
bool WaitForName(const std::string& busOption) {
    for (int i = 0; i < 200; ++i) {
        if (NameHasOwner(busOption)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The bus applies these variables to services it activates afterwards, not to a host already
// running; hostArgs is quoted so its spaces stay one shell word.
bool SetHostEnvironment(const std::string& busOption, const std::string& dataHome,
                        const std::string& hostArgs) {
    const std::string set = "dbus-send " + busOption +
                            " --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                            "org.freedesktop.DBus.UpdateActivationEnvironment "
                            "dict:string:string:XDG_DATA_HOME," +
                            dataHome +
                            // dbus-send takes no empty value in a dictionary.
                            (hostArgs.empty() ? "" : ",TRASSANT_HOST_ARGS,\"" + hostArgs + "\"") +
                            " >/dev/null";
    return std::system(set.c_str()) == 0;
}

// The daemon writes its address to the pipe's write end, named by descriptor number, which it
// inherits across the spawn.
OwnBus::OwnBus(const std::string& configFile) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return;
    const std::string conf =
        "--config-file=" + (configFile.empty() ? BuildDir() + "/dbus/session.conf" : configFile);
    const std::string addrOpt = "--print-address=" + std::to_string(pipeFd[1]);
    const char* argv[] = {"dbus-daemon", conf.c_str(), "--nofork", addrOpt.c_str(), nullptr};
    if (::posix_spawnp(&daemon_, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv),
                       environ) != 0)
        daemon_ = 0;
    ::close(pipeFd[1]);
    // With the parent's write end closed, read returns 0 if the daemon exits before printing,
    // instead of blocking; on any failure address_ stays empty.
    char c;
    while (daemon_ && ::read(pipeFd[0], &c, 1) == 1 && c != '\n')
        address_ += c;
    ::close(pipeFd[0]);
}

OwnBus::~OwnBus() {
    Stop();
}

// Zeroing daemon_ makes a second call, such as the destructor after an explicit Stop, do nothing.
void OwnBus::Stop() {
    if (!daemon_) return;
    ::kill(daemon_, SIGTERM);
    ::waitpid(daemon_, nullptr, 0);
    daemon_ = 0;
}

// The host gets only the four listed variables, TZ=UTC among them, so the caller's environment
// never leaks in; returns 0 if fork fails.
pid_t OwnBus::SpawnHost(const std::string& options, const std::string& dataFolder,
                        long fileSizeLimit, const std::string& stderrFile) const {
    const std::string exe = BuildDir() + "/bin/trassant-host";
    const std::string busEnv = "DBUS_SESSION_BUS_ADDRESS=" + address_;
    const std::string dataEnv = "XDG_DATA_HOME=" + dataFolder;
    const std::string argsEnv = "TRASSANT_HOST_ARGS=" + options;
    const char* argv[] = {exe.c_str(), nullptr};
    const char* env[] = {busEnv.c_str(), dataEnv.c_str(), argsEnv.c_str(), "TZ=UTC", nullptr};
    // fork and exec rather than posix_spawn: the limit is set in the child.
    const pid_t host = ::fork();
    if (host < 0) return 0;
    if (host == 0) {
        // Soft and hard limits are both set, so the host cannot raise its own file size limit.
        if (fileSizeLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                               static_cast<rlim_t>(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!stderrFile.empty()) {
            const int fd = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) ::dup2(fd, 2), ::close(fd);
        }
        ::execve(exe.c_str(), const_cast<char**>(argv), const_cast<char**>(env));
        ::_exit(127);
    }
    return host;
}

// Polls 20 times a second, so 20 seconds means 400 tries; on timeout the child is killed and
// reaped and -1 returned. Death by a signal maps to 128 plus its number, e.g. SIGKILL gives 137.
int ExitStatus(pid_t pid, int seconds) {
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < seconds * 20 && done == 0; ++i) {
        done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {
// Keys keep their trailing colon, as in "VmRSS:   1234 kB", so callers pass the colon; -1 means no
// file or no such field.
long StatusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            long kb = -1;
            in >> kb;
            return kb;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return -1;
}
} // namespace

long PeakMemoryKb(pid_t pid) {
    return StatusKb(pid, "VmHWM:");
}

long ResidentMemoryKb(pid_t pid) {
    return StatusKb(pid, "VmRSS:");
}

// Both success replies, started or already running, carry a uint32, which an error reply lacks.
bool StartHostService(const std::string& busOption) {
    return Shell("dbus-send " + busOption +
                 " --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                 "org.freedesktop.DBus.StartServiceByName string:" +
                 Trassant_tlb::TrassantBusName() + " uint32:0 2>&1")
               .find("uint32 ") != std::string::npos;
}

pid_t HostNameOwnerPid(const std::string& busOption) {
    const std::string out = Shell("dbus-send " + busOption +
                                  " --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                  "org.freedesktop.DBus.GetConnectionUnixProcessID string:" +
                                  Trassant_tlb::TrassantBusName() + " 2>/dev/null");
    const auto at = out.find("uint32 ");
    // The 7 skips "uint32 " to reach the number; with no owner the reply has none and 0 results.
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::atol(out.c_str() + at + 7));
}

// The command name in parentheses may hold spaces or ')', so the last ')' is found; the state
// letter sits two characters on, e.g. index 21 in "1234 (trassant-host) S". An unreaped child
// therefore already reads as gone.
bool ProcessAlive(pid_t pid) {
    // A zombie (ended, not yet reaped by its parent) has state Z.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool WaitProcessGone(pid_t pid, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (ProcessAlive(pid)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Gives bare names starting with ".trassant-", not paths; a missing folder gives an empty list.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name).rfind(".trassant-", 0) == 0) names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Polls every 2 ms, returning true at once if a temporary is already present.
bool WaitForTemporary(const std::string& folder, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Temporaries(folder).empty()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace e2e
