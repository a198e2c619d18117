/*
 * Linux side of the nightly file helpers. It finds the state base from the XDG variables or HOME,
 * reads a file whole, and writes one through a temporary file that is fsynced and then renamed
 * over the target. Its lock is an exclusive flock kept as long as its descriptor is open. Every
 * failure answers false or null with errno set for the caller's message.
 */
#include "nightly/NightlyFiles.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nightly {

const char* const kLineEnd = "\n";
const char* const kStateSubfolder = "/trassant-export";

std::string UserStateBase() {
    // The XDG base directories: a relative value is to be ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return state;
    // An empty HOME gives an empty result, which NightlyStateFolder passes on as "no state
    // folder".
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state";
    return {};
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    content.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, so the read's error is saved and put back for the caller.
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
    // The process id in the temporary's name keeps two processes writing one record off each
    // other's temporary file.
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    int error = 0;
    // A short write continues from where it stopped. A write interrupted by EINTR is retried; any
    // other error ends the loop.
    for (std::size_t done = 0; done < content.size() && !error;) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    // The content reaches the disk before the rename makes it the record, so a crash leaves either
    // the old record or the new one.
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(tmp.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(tmp.c_str());
        errno = error;
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    const std::size_t slash = path.find_last_of('/');
    // "rec.txt" gives ".", "/rec.txt" gives "/", and "a/b/rec.txt" gives "a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // This directory sync is best effort: the rename has already succeeded, so a failure here is
    // ignored.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

namespace {
struct TFlock final : TSystemLock {
    explicit TFlock(int descriptor) : fd(descriptor) {}
    ~TFlock() override { ::close(fd); } // the lock goes with the descriptor
    int fd;
};
} // namespace

std::unique_ptr<TSystemLock> TrySystemLock(const std::string& path, bool& busy) {
    busy = false;
    // O_CREAT makes the lock file on first use; its content is never used.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    // flock belongs to the open file: a second open in the same process is
    // refused as another process's would be.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        // Only EWOULDBLOCK means another holder; any other error is a failure with errno set.
        busy = error == EWOULDBLOCK;
        errno = error;
        return nullptr;
    }
    return std::make_unique<TFlock>(fd);
}

unsigned long ProcessNumber() {
    return static_cast<unsigned long>(::getpid());
}

} // namespace nightly
