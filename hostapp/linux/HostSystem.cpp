/*
 * Thin POSIX and Linux wrappers for the host's file handling, locks, renames, folder listing,
 * process checks, random bits, data folder and local time. Most return the raw call's result and
 * leave errno as that call set it. This lets the shared code test the same values on each system.
 */
#include "hostapp/HostSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "hostapp/FleetStore.h"

namespace hostapp::sys {

const char PathDelim = '/';

std::size_t LastDelim(const std::string& path) {
    return path.find_last_of('/');
}

bool IsFullPath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// O_EXCL fails with EEXIST if the name exists; O_NOFOLLOW refuses a symbolic link as the last
// component.
int CreateExclusive(const std::string& path, int mode) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  static_cast<mode_t>(mode));
}

// A short count is possible, so one call need not write everything.
long long WriteSome(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}

int SyncFile(int fd) {
    return ::fsync(fd);
}

int OpenLockFile(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

bool TryLockFile(int fd, bool exclusive) {
    // An open file description's lock: two in one process exclude each other
    // as two processes do, and a held lock changes kind in one step.
    struct flock fl {};
    // l_start and l_len stay 0 from the zeroed struct, so the lock covers the whole file however
    // long it grows.
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    for (;;) {
        // F_OFD_SETLK never waits: a lock held elsewhere fails at once; only an interrupted call
        // is tried again.
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

int CloseFile(int fd) {
    return ::close(fd);
}

// Opening needs write permission; a file that cannot be opened is passed over, and fsync's result
// is ignored.
void SyncPath(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "r+b")) {
        ::fsync(fileno(f));
        std::fclose(f);
    }
}

// The fsync of the folder makes its new and renamed entries durable.
void SyncFolder(const std::string& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// The "e" mode opens the stream close-on-exec, as O_CLOEXEC does.
std::FILE* OpenAppend(const std::string& path) {
    return std::fopen(path.c_str(), "ae");
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    // On POSIX an existing target is replaced in one step.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RenameNotReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system without the no-replace rename: a second name, then the
    // first one goes; link() does not replace either.
    if ((errno == EINVAL || errno == ENOSYS) && ::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    return false;
}

// stat follows links, so a dangling link, like a path stat cannot reach, reads as absent.
bool PathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool MakeFolder(const std::string& path) {
    // A name that already exists counts as success.
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return names;
    // Entries come in readdir's order, which is unspecified; an unreadable folder gives an empty
    // list.
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return names;
}

long ProcessId() {
    return static_cast<long>(::getpid());
}

bool ProcessGone(long pid) {
    // Signal 0 only checks for the process; EPERM means it exists under another user, so only
    // ESRCH counts as gone.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::uint64_t RandomBits() {
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != sizeof r) {
        static std::atomic<std::uint64_t> counter{0};
        // The counter term differs on each call, so two calls within one clock tick still differ.
        r = (static_cast<std::uint64_t>(::getpid()) << 32) ^
            static_cast<std::uint64_t>(
                std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    }
    return r;
}

std::string DataFolder() {
    // A relative XDG_DATA_HOME is ignored. Example: with HOME=/home/u, the folder is
    // /home/u/.local/share/trassant-host.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/trassant-host";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/trassant-host";
    throw StoreError("не задана домашняя папка (HOME)");
}

std::tm LocalTimeOf(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

bool UtcOfLocal(std::tm local, std::time_t* t) {
    const int year = local.tm_year + 1900;
    *t = std::mktime(&local);
    // mktime's -1 also names the second before 1970 UTC, which local time puts in 1969 or 1970;
    // only outside those years is -1 a failure.
    return !(*t == static_cast<std::time_t>(-1) && !(year == 1969 || year == 1970));
}

} // namespace hostapp::sys
