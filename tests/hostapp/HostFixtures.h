// Small stores and tracks for the host's tests, on both systems.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hostapp/DemoFleet.h"
#include "hostapp/FleetStore.h"

namespace hostapp::test {

// A day of the demo fleet (a Friday), and the digest of the demo fleet for it
// made under UTC. It changes only when the generator does; a different value
// on another machine, or from the other system's build, means the fleet is
// not portable.
inline constexpr CivilDay kDemoDay{2026, 12, 11};
inline constexpr std::uint64_t kDemoDigest = 0x85f73b12beeb31a7;

// Positions from (seconds after t0, speed) pairs; they move north while fast.
std::vector<Position> Track(UtcSeconds t0, const std::vector<std::pair<int, double>>& steps);
// A day with two trips from day (its 0:00 UTC): 08:00-08:30 driving, 08:30-09:00
// standing, 09:00-09:30 driving.
std::vector<Position> TwoTrips(UtcSeconds day);

// `count` points, one every `step` seconds from t0 on, all moving (one long
// trip), wandering over a few kilometres.
std::vector<Position> LongTrack(UtcSeconds t0, int count, int step);

// Two groups ("Автобусы" a.grp with devices 1234 and 42, "Пустая" empty.grp
// without vehicles) and one vehicle in a third group ("Грузовые" c.grp, 777);
// device 1234 gets the given positions.
void MakeSmallStore(const std::string& path, const std::vector<Position>& positions1234);

std::string ReadFile(const std::string& path);

struct ReadBack {
    bool ok = false;
    std::string error;
    std::vector<UtcSeconds> times; // one per point read back
    std::vector<double> lats, lons;
};
// The track points of a GPX text (gpsbabel's output); ok is set.
ReadBack PointsOfGpx(const std::string& gpx);

} // namespace hostapp::test
