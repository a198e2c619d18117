#include "hostapp/HostStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

std::unique_ptr<FleetStore> OpenHostStore(const std::string& dbPath, CivilDay today) {
    if (!dbPath.empty()) {
        struct stat st;
        if (::stat(dbPath.c_str(), &st) != 0)
            throw StoreError("база " + dbPath + " не найдена: " + std::strerror(errno));
        return std::make_unique<FleetStore>(dbPath);
    }
    const std::string path = DefaultStorePath();
    MakeFolders(path.substr(0, path.find_last_of('/')));
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        auto store = std::make_unique<FleetStore>(path);
        const auto day = store->Meta("demo_day");
        if (!day || *day == DayText(today)) return store;
        store.reset(); // made for an earlier day: make it again below
    }
    MakeDemoFleet(path, today);
    return std::make_unique<FleetStore>(path);
}

} // namespace hostapp
