// Who made a temporary file, Linux's way: the machine id, the kernel's boot
// id, the process id namespace and the process's start, all read from /etc
// and /proc, so that a later host can tell the maker is gone for sure.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "hostapp/TemporaryMakers.h"

namespace hostapp {

namespace {

std::string ReadLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::uint32_t Fnv1a32(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (const char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

std::uint64_t HexPrefix(std::string_view text, std::size_t digits) {
    std::uint64_t v = 0;
    std::size_t taken = 0;
    for (const char c : text) {
        if (taken == digits) break;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            continue; // the dashes of a UUID
        v = v << 4 | static_cast<std::uint64_t>(d);
        ++taken;
    }
    return taken == digits ? v : 0;
}

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks
// after boot. 0 when there is no such process.
std::uint64_t StartTicks(const std::string& statPath) {
    const std::string line = ReadLine(statPath.c_str());
    const std::size_t close = line.rfind(')'); // the command name may hold blanks and ')'
    if (close == std::string::npos) return 0;
    const char* at = line.c_str() + close + 1;
    for (int field = 3; field < 22 && *at; ++field) {
        while (*at == ' ') ++at;
        while (*at && *at != ' ') ++at;
    }
    return std::strtoull(at, nullptr, 10);
}

std::uint64_t PidNamespace(const std::string& nsPath) {
    struct stat st {};
    return ::stat(nsPath.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

} // namespace

std::optional<TemporaryMaker> ThisProcessAsMaker() {
    static const std::optional<TemporaryMaker> self = []() -> std::optional<TemporaryMaker> {
        TemporaryMaker m;
        std::string machine = ReadLine("/etc/machine-id");
        if (machine.empty()) machine = ReadLine("/var/lib/dbus/machine-id");
        if (machine.empty()) {
            char host[256] = {};
            if (::gethostname(host, sizeof host - 1) == 0) machine = host;
        }
        m.machine = Fnv1a32(machine);
        m.boot = HexPrefix(ReadLine("/proc/sys/kernel/random/boot_id"), 16);
        m.pidNamespace = PidNamespace("/proc/self/ns/pid");
        m.pid = ::getpid();
        m.started = StartTicks("/proc/self/stat");
        if (machine.empty() || m.boot == 0 || m.pidNamespace == 0 || m.started == 0)
            return std::nullopt;
        return m;
    }();
    // A child made by fork() is another process with the parent's static.
    if (self && self->pid != ::getpid()) {
        TemporaryMaker m = *self;
        m.pid = ::getpid();
        m.started = StartTicks("/proc/self/stat");
        return m;
    }
    return self;
}

bool MakerIsDead(const TemporaryMaker& maker, const TemporaryMaker& self) {
    if (maker.machine != self.machine || maker.boot == 0 || maker.pidNamespace == 0) return false;
    if (maker.boot != self.boot) return true; // the machine has started again since
    if (maker.pidNamespace != self.pidNamespace) return false;
    const std::string proc = "/proc/" + std::to_string(maker.pid);
    struct stat st {};
    if (::stat(proc.c_str(), &st) != 0) return errno == ENOENT;
    // The id taken again by a process started later: the maker is gone.
    const std::uint64_t started = StartTicks(proc + "/stat");
    return started != 0 && started != maker.started;
}

std::size_t RemoveDeadTemporaries(const std::string& folder) {
    const auto self = ThisProcessAsMaker();
    if (!self) return 0;
    const std::string dir = folder.empty() ? "." : folder;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    std::size_t removed = 0;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.') continue;
        const auto maker = MakerOfTemporary(e->d_name);
        if (!maker || !MakerIsDead(*maker, *self)) continue;
        // Only our own user's: another user's processes may be hidden from
        // us (/proc mounted with hidepid), so theirs cannot be told dead.
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(::dirfd(d), e->d_name, 0) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

} // namespace hostapp
