// What the benchmarks that go through the real trassant-host share: a private
// bus daemon of the benchmark's own, the host process serving a given store on
// it, fleet stores of a chosen size, and the heap in use.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/FleetStore.h"
#include "tests/e2e/HostProcess.h"

namespace benchhost {

// A dbus-daemon with the build's session configuration. While it runs, this
// process's DBUS_SESSION_BUS_ADDRESS names it, so every connection opened
// afterwards (the apartments', raw sd-bus ones, the host's) lands on it.
class PrivateBus {
public:
    PrivateBus();
    bool Running() const { return bus_.Running(); }

private:
    e2e::OwnBus bus_;
};

// trassant-host started directly (not by activation) with the given options,
// on the private bus; ready once it owns the host's bus name.
class HostProcess {
public:
    explicit HostProcess(const std::vector<std::string>& options);
    ~HostProcess(); // SIGTERM, then waits for it
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = 0;
    bool ready_ = false;
};

// A fleet shape: groups x vehicles per group; devices are numbered from 1001.
struct FleetShape {
    int groups = 0;
    int perGroup = 0;
    int Vehicles() const { return groups * perGroup; }
};
// "100x100" -> {100, 100}; false for anything else.
bool ParseFleetShape(const std::string& text, FleetShape& out);

hostapp::Group BenchGroup(int g);
hostapp::Vehicle BenchVehicle(int g, int v, std::int64_t groupId);
std::int32_t BenchDevice(int g, int v);

// A store of that shape with every text filled as a real fleet's would be;
// each vehicle gets `pointsPerVehicle` positions (one every 10 s) from
// `dayStart`, 0 for none.
void MakeFleet(const std::string& path, FleetShape shape, int pointsPerVehicle,
               hostapp::UtcSeconds dayStart);

// Bytes the process's allocator has handed out and not got back (small
// blocks and mmapped ones alike).
std::size_t HeapInUse();

// Removes a folder's files (not sub-folders) and the folder.
void RemoveFolder(const std::string& path);
// The number of lines of a text file that start with `prefix`.
std::size_t CountLinesStartingWith(const std::string& path, const std::string& prefix);

// Takes "--name=value" out of argv (so the benchmark library does not see it);
// the value, or `fallback` when absent.
std::string TakeFlag(int& argc, char** argv, const std::string& name, const std::string& fallback);

} // namespace benchhost
