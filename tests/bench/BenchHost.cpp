/*
 * Helpers for the benchmarks. PrivateBus points this process's session-bus variable at its own
 * daemon, and a HostProcess made after it spawns the host with this environment, so the host lands
 * on the same bus; it then polls the bus until the host owns its name. MakeFleet fills a store
 * through BenchGroup, BenchVehicle and BenchDevice, whose fixed texts and numbers let a benchmark
 * name the same groups and devices again. The rest are small file, heap and argument utilities.
 */
#include "tests/bench/BenchHost.h"

#include <dirent.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "host/linux/TrassantTransport.h"

extern char** environ;

namespace benchhost {

namespace {

// Asks the bus daemon whether any connection owns the name. A failure to connect, call or read
// answers false, so a caller polling for readiness just tries again.
bool NameHasOwner(const std::string& name) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &err, &reply, "s",
                           name.c_str()) >= 0)
        sd_bus_message_read(reply, "b", &owned);
    sd_bus_error_free(&err);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return owned != 0;
}

} // namespace

// The variable is set only when the daemon came up; otherwise the caller's session bus stays in
// effect, and Running() reports it.
PrivateBus::PrivateBus() : bus_(TRASSANT_BENCH_BUS_CONFIG) {
    if (Running()) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().c_str(), 1);
}

HostProcess::HostProcess(const std::vector<std::string>& options) {
    // Options come from the command line only: a TRASSANT_HOST_ARGS of the
    // caller's session must not change what is measured.
    ::unsetenv("TRASSANT_HOST_ARGS");
    // argv borrows the options' strings, and the host is spawned with this process's environ, so
    // it inherits the bus address that PrivateBus set.
    std::vector<const char*> argv{TRASSANT_BENCH_HOST_EXE};
    for (const std::string& o : options)
        argv.push_back(o.c_str());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, TRASSANT_BENCH_HOST_EXE, nullptr, nullptr,
                      const_cast<char**>(argv.data()), environ) != 0) {
        // A pid_ of 0 means there is no child, so the destructor sends no signal.
        pid_ = 0;
        return;
    }
    const std::string name = Trassant_tlb::TrassantBusName();
    // Polls up to 400 times, 25 ms apart: about 10 s plus the calls' own time. A host that never
    // takes the name keeps its pid_, so the destructor still stops it.
    for (int i = 0; i < 400 && !ready_; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = 0; // it gave up (a store it cannot open): nothing to stop
            return;
        }
        ready_ = NameHasOwner(name);
        if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

HostProcess::~HostProcess() {
    if (!pid_) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

bool ParseFleetShape(const std::string& text, FleetShape& out) {
    int g = 0, v = 0;
    char x = 0, tail = 0;
    // Exactly three conversions are required. "100x100" gives 100 and 100, while "10x10z" converts
    // a fourth item and "10 x 10" reads a space as the separator, so both are rejected.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &g, &x, &v, &tail) != 3 || x != 'x' || g < 1 || v < 1)
        return false;
    out = {g, v};
    return true;
}

std::int32_t BenchDevice(int g, int v) {
    // Distinct for every pair while v stays below 1000: g 2 and v 5 give 1001 + 2000 + 5 = 3006.
    return 1001 + g * 1000 + v;
}

hostapp::Group BenchGroup(int g) {
    char name[64], file[32], address[128], contacts[64];
    std::snprintf(name, sizeof name, "Автоколонна № %d", g + 1);
    std::snprintf(file, sizeof file, "g%03d.grp", g + 1);
    std::snprintf(address, sizeof address, "г. Москва, ул. Автозаводская, д. %d, стр. 2", g + 1);
    std::snprintf(contacts, sizeof contacts, "+7 495 %03d-%02d-%02d, диспетчер", g, g % 100,
                  (g * 7) % 100);
    return {0, name, file, address, contacts};
}

// Vehicles are added in an order their texts do not follow, so the fill's sort
// has work to do as it would with a real fleet.
hostapp::Vehicle BenchVehicle(int g, int v, std::int64_t groupId) {
    static const char* const models[] = {"ПАЗ-3205", "ЛиАЗ-5256", "ГАЗ-3302", "КамАЗ-65115",
                                         "МАЗ-103"};
    char number[32], alias[64], phone[32], route[64], drivers[128], chp[32];
    // 999 - v gives later vehicles lower numbers, against their insertion order; the last two
    // digits cycle through 77, 78 and 79 by group.
    std::snprintf(number, sizeof number, "А%03dВС%02d", 999 - v, 77 + g % 3);
    std::snprintf(alias, sizeof alias, "Борт %d-%d", g + 1, v + 1);
    std::snprintf(phone, sizeof phone, "+7916%07d", g * 1000 + v);
    // The route and the chp file use the same value, so v 1 gives Маршрут 14 and r014.chp.
    std::snprintf(route, sizeof route, "Маршрут %d", (v * 13) % 97 + 1);
    std::snprintf(drivers, sizeof drivers, "Петров П. П., Сидоров С. С. (смена %d)", v % 3 + 1);
    std::snprintf(chp, sizeof chp, "r%03d.chp", (v * 13) % 97 + 1);
    return {BenchDevice(g, v), groupId, models[(v * 3 + g) % 5], number, alias, phone, route,
            drivers,           chp};
}

void MakeFleet(const std::string& path, FleetShape shape, int pointsPerVehicle,
               hostapp::UtcSeconds dayStart) {
    hostapp::FleetWriter w(path);
    for (int g = 0; g < shape.groups; ++g) {
        const std::int64_t id = w.AddGroup(BenchGroup(g));
        for (int v = 0; v < shape.perGroup; ++v) {
            const hostapp::Vehicle vehicle = BenchVehicle(g, v, id);
            w.AddVehicle(vehicle);
            double lat = 55.70 + 0.001 * v;
            // Points are 10 s apart. Speed cycles from 20 to 79, so latitude grows by 1e-4 at
            // every point, and longitude repeats every 500 points.
            for (int i = 0; i < pointsPerVehicle; ++i) {
                hostapp::Position p;
                p.time = dayStart + hostapp::UtcSeconds(i) * 10;
                p.speed = 20 + i % 60;
                lat += p.speed > 3 ? 1e-4 : 0;
                p.latitude = lat;
                p.longitude = 37.50 + 0.01 * g + static_cast<double>(i % 500) * 1e-4;
                p.course = (i * 7) % 360;
                p.altitude = 150 + i % 40;
                w.AddPosition(vehicle.device, p);
            }
        }
    }
    w.Commit();
}

std::size_t HeapInUse() {
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Entries are unlinked without checking. A sub-folder fails to unlink, so the rmdir fails too and
// the folder stays; a missing folder is passed over without error.
void RemoveFolder(const std::string& path) {
    if (DIR* d = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            ::unlink((path + "/" + e->d_name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}

// A file that cannot be opened counts 0, and an empty prefix counts every line.
std::size_t CountLinesStartingWith(const std::string& path, const std::string& prefix) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

std::string TakeFlag(int& argc, char** argv, const std::string& name, const std::string& fallback) {
    const std::string key = "--" + name + "=";
    std::string value = fallback;
    // Keeps argv[0] and shifts every other argument down over the removed ones, and the last
    // matching flag wins. For example, prog --fleet=5x5 -v gives 5x5, argc 2 and argv of prog, -v
    // and null.
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], key.c_str(), key.size()) == 0)
            value = argv[i] + key.size();
        else
            argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return value;
}

} // namespace benchhost
