#include "hostapp/HostStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <thread>

namespace hostapp {

namespace {

void MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            throw StoreError("не удалось создать папку " + part + ": " + std::strerror(errno));
    }
}

// "fleet.sqlite.tmp-<pid>" of a host that was killed while it made the demo
// fleet. A host that is still making one keeps its file.
void RemoveLeftovers(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = path.substr(0, slash);
    const std::string prefix = path.substr(slash + 1) + ".tmp-";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(prefix, 0) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (*end || pid <= 0 || name.size() == prefix.size()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
}

// The damaged store is the user's data all the same: it goes aside under
// "<name>.damaged-<yyyymmdd-hhmmss>" (with "-2", "-3" ... when that is taken),
// never over another file.
std::string SetAside(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = path + ".damaged-" + stamp;
    for (int n = 1; n < 100; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        // A file system without the no-replace rename: a second name, then
        // the first one goes; link() does not replace either.
        if ((errno == EINVAL || errno == ENOSYS) && ::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            return aside;
        }
        if (errno != EEXIST)
            throw StoreError("не удалось отложить повреждённую базу " + path + ": " +
                             std::strerror(errno));
    }
    throw StoreError("не удалось отложить повреждённую базу " + path + ": все имена заняты");
}

} // namespace

DemoStoreLock::~DemoStoreLock() {
    Release();
}

bool DemoStoreLock::Open(const std::string& storePath) {
    Release();
    fd_ = ::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

bool DemoStoreLock::Lock(short type, bool wait) {
    if (fd_ < 0) return false;
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool DemoStoreLock::TryExclusive() {
    return Lock(F_WRLCK, false);
}

bool DemoStoreLock::Share(int seconds) {
    // A host making the store holds it alone for a few seconds at most.
    for (int i = 0; i <= seconds * 20; ++i) {
        if (Lock(F_RDLCK, false)) return true;
        if (errno != EAGAIN && errno != EACCES) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void DemoStoreLock::Release() {
    if (fd_ >= 0) ::close(fd_); // and with it the lock
    fd_ = -1;
}

std::string DefaultStorePath() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        throw StoreError("не задана домашняя папка (HOME)");
    }
    return base + "/trassant-host/fleet.sqlite";
}

std::unique_ptr<FleetStore> OpenHostStore(const std::string& dbPath, CivilDay today,
                                          std::string* note, DemoStoreLock* lock) {
    if (!dbPath.empty()) {
        struct stat st;
        if (::stat(dbPath.c_str(), &st) != 0)
            throw StoreError("база " + dbPath + " не найдена: " + std::strerror(errno));
        return std::make_unique<FleetStore>(dbPath);
    }
    const std::string path = DefaultStorePath();
    MakeFolders(path.substr(0, path.find_last_of('/')));
    DemoStoreLock own;
    if (!lock) lock = &own;
    if (!lock->Open(path))
        throw StoreError("не удалось открыть " + path + ".lock: " + std::strerror(errno));
    if (!lock->TryExclusive()) {
        // Another host serves the demo store: it is used as it is.
        if (!lock->Share(20))
            throw StoreError("демонстрационную базу " + path +
                             " слишком долго готовит другая копия trassant-host");
        std::unique_ptr<FleetStore> store;
        try {
            store = std::make_unique<FleetStore>(path);
        } catch (const StoreError& e) {
            throw StoreError(std::string(e.what()) +
                             " (её использует другая копия trassant-host, база не тронута)");
        }
        const auto day = store->Meta("demo_day");
        if (note && day && *day != DayText(today))
            *note = "демонстрационная база сделана на " + *day +
                    ": её использует другая копия trassant-host, новая не делается";
        return store;
    }
    // Alone: the store is ours to keep in order, and shared again on return.
    struct ShareOnReturn {
        DemoStoreLock& lock;
        ~ShareOnReturn() { lock.Share(0); }
    } share{*lock};
    RemoveLeftovers(path);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        std::unique_ptr<FleetStore> store;
        try {
            store = std::make_unique<FleetStore>(path, true);
        } catch (const StoreError& e) {
            const std::string aside = SetAside(path);
            if (note) *note = std::string(e.what()) + "; она отложена как " + aside;
        }
        if (store) {
            const auto day = store->Meta("demo_day");
            if (!day || *day == DayText(today)) return store;
            store.reset(); // made for an earlier day: make it again below
        }
    }
    MakeDemoFleet(path, today);
    return std::make_unique<FleetStore>(path);
}

} // namespace hostapp
