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
#include <ctime>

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
                                          std::string* note) {
    if (!dbPath.empty()) {
        struct stat st;
        if (::stat(dbPath.c_str(), &st) != 0)
            throw StoreError("база " + dbPath + " не найдена: " + std::strerror(errno));
        return std::make_unique<FleetStore>(dbPath);
    }
    const std::string path = DefaultStorePath();
    MakeFolders(path.substr(0, path.find_last_of('/')));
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
