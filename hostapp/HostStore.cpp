#include "hostapp/HostStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <thread>

#include "hostapp/HostSystem.h"

namespace hostapp {

namespace {

void MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != sys::PathDelim) continue;
        const std::string part = path.substr(0, at);
        if (!sys::MakeFolder(part))
            throw StoreError("не удалось создать папку " + part + ": " + std::strerror(errno));
    }
}

// "fleet.sqlite.tmp-<pid>" of a host that was killed while it made the demo
// fleet. A host that is still making one keeps its file.
void RemoveLeftovers(const std::string& path) {
    const std::size_t slash = sys::LastDelim(path);
    const std::string dir = path.substr(0, slash);
    const std::string prefix = path.substr(slash + 1) + ".tmp-";
    for (const std::string& name : sys::FolderNames(dir)) {
        if (name.rfind(prefix, 0) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (*end || pid <= 0 || name.size() == prefix.size()) continue;
        if (!sys::ProcessGone(pid)) continue;
        sys::RemoveFile(dir + sys::PathDelim + name);
    }
}

// The damaged store is the user's data all the same: it goes aside under
// "<name>.damaged-<yyyymmdd-hhmmss>" (with "-2", "-3" ... when that is taken),
// never over another file.
std::string SetAside(const std::string& path) {
    const std::tm tm = sys::LocalTimeOf(std::time(nullptr));
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = path + ".damaged-" + stamp;
    for (int n = 1; n < 100; ++n) {
        const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (sys::RenameNotReplacing(path, aside)) return aside;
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
    fd_ = sys::OpenLockFile(storePath + ".lock");
    return fd_ >= 0;
}

bool DemoStoreLock::TryExclusive() {
    return fd_ >= 0 && sys::TryLockFile(fd_, true);
}

bool DemoStoreLock::Share(int seconds) {
    if (fd_ < 0) return false;
    // A host making the store holds it alone for a few seconds at most.
    for (int i = 0; i <= seconds * 20; ++i) {
        if (sys::TryLockFile(fd_, false)) return true;
        if (errno != EAGAIN && errno != EACCES) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void DemoStoreLock::Release() {
    if (fd_ >= 0) sys::CloseFile(fd_); // and with it the lock
    fd_ = -1;
}

std::string DefaultStorePath() {
    return sys::DataFolder() + sys::PathDelim + "fleet.sqlite";
}

std::unique_ptr<FleetStore> OpenHostStore(const std::string& dbPath, CivilDay today,
                                          std::string* note, DemoStoreLock* lock) {
    if (!dbPath.empty()) {
        if (!sys::PathExists(dbPath))
            throw StoreError("база " + dbPath + " не найдена: " + std::strerror(errno));
        return std::make_unique<FleetStore>(dbPath);
    }
    const std::string path = DefaultStorePath();
    MakeFolders(path.substr(0, sys::LastDelim(path)));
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
    if (sys::PathExists(path)) {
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
